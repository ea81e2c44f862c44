import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from './desktop_fixture';
import { STARTED } from './quorvin';
import { waitForWindowSize } from './steps';
import { waitFor } from './wait';
import { colourDistance, Screenshot } from './x11';

// Containers, CI machines and minimal installations run with the C locale, in which WebKit
// reports the page's language as "C": no code may take that for a language tag.
test('under the C locale the page starts and offers the calibration', async ({ desktop }) => {
  const q = await desktop.launch({ locale: 'C.UTF-8' });
  await q.waitForLine(STARTED, { timeout: 60_000 });
  const language = await q.driver.executeScript('return navigator.language');
  // What the history's chart library does when it loads: a tag Intl refuses throws there.
  const formats = await q.driver.executeScript(
    'try { new Intl.NumberFormat(navigator.language); return true; } catch (error) { return String(error); }',
  );
  expect(formats, `navigator.language ${String(language)} is a language tag`).toBe(true);
  await q
    .getByRole('dialog', { name: 'Daily Calibration' })
    .waitFor(30_000)
    .catch((error: Error) => {
      throw new Error(`${error.message}\nnavigator.language: ${String(language)}\n${q.linesMatching(/^Uncaught|Unhandled/).join('\n')}`);
    });
  // The panel is drawn from the first frame, before the page's first command has come back.
  await q.waitForLine(/^\[App\] Workday date: \d{4}-\d{2}-\d{2}$/);
  expect(q.linesMatching(/^\[App\] Workday date: \d{4}-\d{2}-\d{2}$/)).toHaveLength(1);
  expect(q.linesMatching(/^(Uncaught|Unhandled rejection)/)).toEqual([]);
});

// The whole first screen reaches the desktop, not only what moves on it: WebKitGTK 2.54's
// renderer without compositing repaints only each frame's changed rectangles, and over the
// transparent window the bar and the calibration panel vanished, leaving the Calibrate
// button's pulsing circle alone on the desktop.
test('the first screen is drawn whole and stays drawn while its animations run', async ({ desktop }, testInfo) => {
  const q = await desktop.launch();
  await q.waitForLine(STARTED, { timeout: 60_000 });
  const id = await q.mainWindow();
  await q.getByRole('dialog', { name: 'Daily Calibration' }).waitFor(60_000);
  await q.waitForLine('[App] First screen drawn: not-calibrated');
  const window = await waitForWindowSize(id, 420, 720);
  mkdirSync(testInfo.outputDir, { recursive: true });
  // Inside the bar (left of its buttons) and inside the panel's heading and body.
  const inside = [
    { what: 'the bar', x: 150, y: 40 },
    { what: "the panel's heading", x: 60, y: 120 },
    { what: "the panel's body", x: 210, y: 420 },
  ].map((point) => ({ ...point, x: window.x + point.x, y: window.y + point.y }));
  const drawnEverywhere = (shot: Screenshot) => {
    const desktopColour = shot.pixel(10, 10);
    return inside.filter((point) => colourDistance(shot.pixel(point.x, point.y), desktopColour) <= 40).map((point) => point.what);
  };
  const first = join(testInfo.outputDir, 'first-screen.png');
  let missing: string[] = [];
  await waitFor('the bar and the calibration panel on the desktop', () => {
    const shot = Screenshot.take(first);
    missing = shot ? drawnEverywhere(shot) : ['the screenshot'];
    return missing.length === 0 ? shot : null;
  }, { interval: 250 }).catch(() => {
    throw new Error(`not drawn: ${missing.join(', ')} (see ${first})`);
  });
  await testInfo.attach('first-screen.png', { path: first, contentType: 'image/png' });

  // Two more beats of the pulsing Calibrate button: each repaints only the button, and the
  // rest must still be there afterwards.
  await q.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    let beats = 0;
    document.addEventListener('animationiteration', () => { if (++beats === 2) done(); }, true);`);
  const later = join(testInfo.outputDir, 'after-two-beats.png');
  const shot = Screenshot.take(later);
  expect(shot, 'a screenshot').not.toBeNull();
  await testInfo.attach('after-two-beats.png', { path: later, contentType: 'image/png' });
  expect(drawnEverywhere(shot!), 'parts of the first screen gone after the button pulsed').toEqual([]);
});
