import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from './desktop_fixture';
import { STARTED } from './quorvin';
import { calibrate, waitForWindowSize } from './steps';
import { waitFor } from './wait';
import { colourDistance, geometry, property, Screenshot, showsThrough, wmState, x } from './x11';

test('the window: frameless, above others, out of the taskbar, sized for each panel, dragged by its bar, with see-through corners', async ({
  desktop,
}, testInfo) => {
  const q = await desktop.launch();
  await q.waitForLine(STARTED, { timeout: 60_000 });
  const id = await q.mainWindow();

  // A first start has no calibration: the panel opens and the window grows to hold it.
  await q.getByRole('dialog', { name: 'Daily Calibration' }).waitFor(60_000);
  const calibrationPanel = await waitForWindowSize(id, 420, 720);
  expect(calibrationPanel.depth, 'an alpha channel').toBe(32);

  // The window manager applies the states asynchronously.
  const states = await waitFor('above and skip-taskbar states', () => {
    const state = wmState(id);
    return state.includes('_NET_WM_STATE_ABOVE') && state.includes('_NET_WM_STATE_SKIP_TASKBAR') ? state : null;
  });
  expect(states).toContain('_NET_WM_STATE_ABOVE');
  expect(states).toContain('_NET_WM_STATE_SKIP_TASKBAR');
  const motif = property(id, '_MOTIF_WM_HINTS');
  const [flags, , decorations] = [...motif.matchAll(/0x[0-9a-fA-F]+/g)].map((m) => Number.parseInt(m[0], 16));
  expect(flags & 0x2, `decorations are specified (${motif})`).toBe(0x2);
  expect(decorations, `no decorations (${motif})`).toBe(0);
  expect(property(id, '_NET_FRAME_EXTENTS'), 'the window manager draws no frame').toContain('= 0, 0, 0, 0');

  // Each panel the page opens resizes the real window through the native resize command.
  await calibrate(q);
  await waitForWindowSize(id, 320, 80);
  await q.getByRole('button', { name: 'Start Session' }).click();
  await waitForWindowSize(id, 420, 700);
  await q.getByRole('button', { name: 'Close' }).click();
  await waitForWindowSize(id, 320, 80);
  await q.getByRole('button', { name: 'Parking Lot' }).click();
  await waitForWindowSize(id, 540, 640);
  await q.getByRole('button', { name: 'Parking Lot' }).click();
  const bar = await waitForWindowSize(id, 320, 80);

  // Only the page's card is drawn: the corners show the desktop through the window, at most
  // darkened by the card's shadow.
  mkdirSync(testInfo.outputDir, { recursive: true });
  const shotPath = join(testInfo.outputDir, 'bar.png');
  const inside = { x: bar.x + 100, y: bar.y + 40 };
  const corners = [
    { x: bar.x + 1, y: bar.y + 1 },
    { x: bar.x + bar.width - 2, y: bar.y + 1 },
    { x: bar.x + 1, y: bar.y + bar.height - 2 },
    { x: bar.x + bar.width - 2, y: bar.y + bar.height - 2 },
  ];
  const shot = await waitFor(
    'a screenshot with the bar drawn',
    () => {
      const taken = Screenshot.take(shotPath);
      if (!taken) return null;
      const desktopColour = taken.pixel(10, 10);
      return colourDistance(taken.pixel(inside.x, inside.y), desktopColour) > 40 &&
        corners.every((c) => showsThrough(taken.pixel(c.x, c.y), desktopColour))
        ? taken
        : null;
    },
    { interval: 500 },
  ).catch(() => Screenshot.take(shotPath)!);
  await testInfo.attach('bar.png', { path: shotPath, contentType: 'image/png' });
  const desktopColour = shot.pixel(10, 10);
  expect(desktopColour, 'the desktop is not black (a compositing manager runs)').not.toBe('srgb(0,0,0)');
  const drawn = shot.pixel(inside.x, inside.y);
  expect(colourDistance(drawn, desktopColour), `the bar is drawn (${drawn})`).toBeGreaterThan(40);
  for (const corner of corners) {
    const seen = shot.pixel(corner.x, corner.y);
    expect(showsThrough(seen, desktopColour), `the corner at ${corner.x}, ${corner.y} shows the desktop (${seen})`).toBe(true);
  }

  // Pressing on the bar (not on a control) and moving the pointer carries the window along.
  const toolbar = await q.getByRole('toolbar', { name: 'Quorvin' }).waitFor();
  const rect = await toolbar.getRect();
  const start = { x: bar.x + Math.round(rect.x) + 100, y: bar.y + Math.round(rect.y + rect.height / 2) };
  const target = { x: start.x - 400, y: start.y + 200 };
  x('xdotool', 'mousemove', String(start.x), String(start.y));
  x('xdotool', 'mousedown', '1');
  try {
    // The move begins once the page's request reached the window manager; until then the
    // pointer is nudged so that the manager sees motion.
    let nudge = 0;
    await waitFor('the window to start moving', () => {
      nudge += 1;
      x('xdotool', 'mousemove', String(start.x - 10 - (nudge % 2)), String(start.y));
      return geometry(id)?.x !== bar.x;
    });
    x('xdotool', 'mousemove', String(target.x), String(target.y));
    const moved = await waitFor('the window to follow the pointer', () => {
      const g = geometry(id);
      return g && g.x === bar.x - 400 && g.y === bar.y + 200 ? g : null;
    });
    expect([moved.width, moved.height]).toEqual([320, 80]);
  } finally {
    x('xdotool', 'mouseup', '1');
  }
  expect(q.linesMatching(/^\[Shell\] (Failed|Refused)/)).toEqual([]);
});
