import { join } from 'node:path';
import { expect, test } from './desktop_fixture';
import type { Quorvin } from './quorvin';
import { calibrate, reachSummary, SCREENS_DIR, startSession, waitForWindowSize } from './steps';
import { sqlite } from './store';
import { waitFor } from './wait';
import { activeWindow, Screenshot } from './x11';

const EDITOR = { name: 'Code Editor', id: 'code-editor', windowClass: 'QuorvinTestEditor' };
const GAME = { name: 'Steam', id: 'steam', windowClass: 'QuorvinTestGame' };
// The gate waits 10, 15, 20, then 30 seconds for offenses 1, 2, 3 and later.
const GATE_SECONDS: Record<number, number> = { 1: 10, 2: 15, 3: 20 };

async function bandwidth(q: Quorvin): Promise<number> {
  const label = await q.getByRole('img', { name: /^Bandwidth \d+$/ }).attribute('aria-label');
  return Number(label!.replace('Bandwidth ', ''));
}

test('Flow: the delay gate counts down to zero, the user proceeds, and the penalty stands', async ({ desktop }) => {
  const [editor, game] = desktop.installApps([EDITOR, GAME]);
  // The game's window opens only once the session runs with the editor in front: had it been
  // open all along, the window manager could hand it the focus when the program's own window
  // shrank back to the bar, and the monitor's first look would already count a distraction.
  await editor.open();
  await editor.bringToFront();

  const q = await desktop.launch();
  const windowId = await q.mainWindow();
  await calibrate(q);
  await startSession(q, { mode: 'Flow', intention: 'Answer the review comments', whitelist: [EDITOR.name] });
  // The monitor reports the editor as the application in front (the program's own window
  // may have been activated by the window manager when it appeared).
  await editor.activate();
  await q.waitForLine(/App switch: Code Editor \| Category: productive \| Whitelisted: true/);
  const before = await bandwidth(q);

  const from = q.mark();
  await game.open();
  await game.activate();
  const gate = q.getByRole('dialog', { name: 'Delay Gate' });
  await gate.waitFor();
  // The count goes down a second at a time while the gate is open, then the gate lets the
  // user through by itself.
  const note = /Or wait (\d+)s to proceed — penalty already applied/;
  const opened = await gate.text();
  const firstSeenAt = Date.now();
  const seen = [Number(note.exec(opened)?.[1])];
  const offense = Number(/#(\d+)/.exec(opened)?.[1]);
  expect(opened).toContain('Flow Mode Protection');
  expect(opened).toContain('Steam');
  const triggered = await q.waitForLine(/^\[DelayGate\] Triggering for Steam \(\d+s\)$/, { from });
  const delay = Number(/\((\d+)s\)/.exec(triggered)![1]);
  expect(delay, `the wait for offense #${offense}`).toBe(GATE_SECONDS[offense] ?? 30);
  expect(seen[0]).toBeLessThanOrEqual(delay);
  expect(seen[0], 'the gate was read within a few seconds of opening').toBeGreaterThanOrEqual(delay - 3);
  await waitForWindowSize(windowId, 520, 720);
  // The gate as WebKit draws it, full at first and half empty half way (looked at, not compared).
  Screenshot.take(join(SCREENS_DIR, 'desktop-delay-gate.png'));
  // The bar shows a new figure on the animation grid's next tick, which can come after the
  // gate is drawn: wait for it rather than read it once.
  const penalised = await waitFor('the switch to cost bandwidth', async () => {
    const now = await bandwidth(q);
    return now < before ? now : null;
  });
  expect(penalised, 'the switch costs bandwidth').toBeLessThan(before);

  await waitFor(
    'the countdown to run out',
    async () => {
      const text = await q.pageText();
      const left = note.exec(text);
      if (left && Number(left[1]) !== seen.at(-1)) {
        seen.push(Number(left[1]));
        if (Number(left[1]) === Math.floor(delay / 2)) Screenshot.take(join(SCREENS_DIR, 'desktop-delay-gate-half.png'));
      }
      return !text.includes('Flow Mode Protection');
    },
    { timeout: (delay + 15) * 1000, interval: 200 },
  );
  const openFor = (Date.now() - firstSeenAt) / 1000;
  expect(seen.every((value, i) => i === 0 || value < seen[i - 1]), `the count only goes down: ${seen.join(' ')}`).toBe(true);
  expect(seen.length, `the count was seen going down: ${seen.join(' ')}`).toBeGreaterThanOrEqual(delay / 2);
  expect(seen.at(-1)!).toBeLessThanOrEqual(2);
  // One second per step: the gate stayed open about as long as the count it showed.
  expect(openFor, `open ${openFor.toFixed(1)} s after showing ${seen[0]}`).toBeGreaterThanOrEqual(seen[0] - 1.5);
  await q.waitForLine('[DelayGate] Countdown complete - user proceeding to distraction', { from });
  await waitForWindowSize(windowId, 320, 80);

  // Proceeding leaves the user where they went: nothing is minimised, no bonus is paid.
  expect(game.isMinimised()).toBe(false);
  expect(activeWindow()).toBe(game.windowId);
  expect(await bandwidth(q), 'the penalty stands').toBeLessThanOrEqual(penalised);
  expect(q.linesMatching('Returned from delay gate', from)).toEqual([]);
  expect(q.linesMatching('[TelemetryStats] Recorded intervention: proceeded', from)).toHaveLength(1);

  await q.getByRole('button', { name: 'Stop Session' }).click();
  const end = q.getByRole('dialog', { name: 'End Session' });
  await end.getByRole('radio', { name: "I'm stopping early" }).click();
  await end.getByRole('radio', { name: 'Energy dropped' }).click();
  await end.getByRole('button', { name: 'Continue' }).click();
  // Whatever badges the session unlocked are dismissed; the summary records the proceed.
  const summary = await reachSummary(q);
  expect(await summary.text()).toMatch(/Intervention Response\s*0\s*Returned\s*1\s*Proceeded/);
  await summary.getByRole('button', { name: 'Skip' }).click();
  await q.getByRole('button', { name: 'Start Session' }).waitFor();

  const rows = sqlite(q.home.databasePath, 'SELECT mode, end_reason, end_sub_reason, distraction_attempts FROM sessions');
  expect(rows).toEqual([['Flow', 'stopping_early', 'Energy dropped', '1']]);
  const [[events]] = sqlite(q.home.databasePath, 'SELECT intervention_events FROM sessions');
  expect(JSON.parse(events)).toEqual([expect.objectContaining({ type: 'delay_gate' })]);
  const [[switches, usage]] = sqlite(
    q.home.databasePath,
    'SELECT non_whitelisted_switches, app_usage FROM session_telemetry_stats',
  );
  expect(switches).toBe('1');
  expect(JSON.parse(usage)).toMatchObject({ Steam: 1 });
});
