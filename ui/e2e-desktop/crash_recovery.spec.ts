import { expect, test } from './desktop_fixture';
import type { Quorvin } from './quorvin';
import { calibrate, readClock, startSession, waitForWindowSize } from './steps';
import { recoverySnapshot } from './store';
import { waitFor } from './wait';

const EDITOR = { name: 'Code Editor', id: 'code-editor', windowClass: 'QuorvinTestEditor' };
// The snapshot is written every 30 seconds of session time (and at every pause), so a crash
// loses at most that much.
const SNAPSHOT_EVERY_SECONDS = 30;

const snapshot = (q: Quorvin) => recoverySnapshot(q.home.databasePath);

/** Lets the session clock run on by a few seconds, read from the bar. */
async function runFor(q: Quorvin, seconds: number): Promise<number> {
  const start = (await readClock(q)).elapsedSeconds;
  return waitFor(`the session clock to pass ${start + seconds}s`, async () => {
    const now = (await readClock(q)).elapsedSeconds;
    return now >= start + seconds ? now : null;
  });
}

test('kill -9 mid-session: the next start offers the interrupted session and continues it; after another crash, Discard returns to the start-up sequence', async ({
  desktop,
}) => {
  const [editor] = desktop.installApps([EDITOR]);
  await editor.open();
  await editor.activate();

  // A session that runs, is paused once (which stores the snapshot at once), runs on, and
  // is then killed without warning.
  const first = await desktop.launch();
  await calibrate(first);
  await startSession(first, { mode: 'Zen', intention: 'Write the migration guide', whitelist: [EDITOR.name] });
  const sessionId = /Session started: ([0-9a-f-]{36})/.exec(await first.waitForLine('[SessionManager] Session started:'))![1];
  await runFor(first, 2);
  // The session's start stored a snapshot already: only one written after the pause counts.
  const beforePause = first.mark();
  await first.getByRole('button', { name: 'Pause & Reset' }).click();
  await first.waitForLine(/^\[Timer\] Recovery data saved at \d+ seconds$/, { from: beforePause });
  await first.getByRole('button', { name: 'Resume Session' }).click();
  await first.getByRole('button', { name: 'Pause & Reset' }).waitFor();
  const atKill = await runFor(first, 3);
  await first.killHard();

  const stored = snapshot(first);
  expect(stored?.sessionId).toBe(sessionId);
  expect(atKill - stored!.elapsedSeconds, 'the snapshot is at most 30 s behind').toBeGreaterThanOrEqual(0);
  expect(atKill - stored!.elapsedSeconds).toBeLessThanOrEqual(SNAPSHOT_EVERY_SECONDS);

  // The next start shows the interrupted session before anything else.
  const second = await desktop.launch();
  const windowId = await second.mainWindow();
  const prompt = second.getByRole('dialog', { name: 'Session Interrupted' });
  await prompt.waitFor(60_000);
  await waitForWindowSize(windowId, 520, 580);
  const shown = await prompt.text();
  expect(shown).toContain('Zen Mode');
  expect(shown).toContain('25 min session');
  const elapsedMinutes = Math.floor(stored!.elapsedSeconds / 60);
  expect(shown).toContain(`${elapsedMinutes} min elapsed • ${25 - elapsedMinutes} min remaining`);
  expect(shown).toContain('1 app whitelisted');

  const from = second.mark();
  await prompt.getByRole('button', { name: 'Continue Session' }).click();
  await prompt.waitForGone();
  await second.getByRole('button', { name: 'Stop Session' }).waitFor();
  // The prompt is gone: the window is the bare bar again, not a see-through 520 x 580 area
  // over the user's desktop.
  await waitForWindowSize(windowId, 320, 80);
  const resumed = await readClock(second);
  expect(resumed.totalSeconds).toBe(25 * 60);
  expect(resumed.elapsedSeconds).toBeGreaterThanOrEqual(stored!.elapsedSeconds);
  expect(Math.abs(resumed.elapsedSeconds - atKill), 'the clock resumes within 30 s of where it was').toBeLessThanOrEqual(
    SNAPSHOT_EVERY_SECONDS,
  );
  // The interrupted session goes on under a new record, watched by the monitor again.
  expect(await second.waitForLine('[Recovery] Resuming session from:', { from })).toContain(sessionId);
  await second.waitForLine(`[Recovery] Elapsed seconds: ${stored!.elapsedSeconds}`, { from });
  const resumedId = /Session started: ([0-9a-f-]{36})/.exec(
    await second.waitForLine('[SessionManager] Session started:', { from }),
  )![1];
  await second.waitForLine(`[Telemetry] Starting monitor for session: ${resumedId}`, { from });
  await second.waitForLine('[Recovery] ✅ Telemetry monitoring restarted', { from });
  await second.waitForLine(`[Recovery] ✅ Session resumed from ${elapsedMinutes} minutes`, { from });
  await runFor(second, 2);
  // A pause stores the resumed session's own snapshot.
  await second.getByRole('button', { name: 'Pause & Reset' }).click();
  await waitFor('the resumed session\'s snapshot', () => snapshot(second)?.sessionId === resumedId);

  // Another crash, another start: this time the user lets the session go.
  await second.killHard();
  const third = await desktop.launch();
  const thirdWindow = await third.mainWindow();
  const again = third.getByRole('dialog', { name: 'Session Interrupted' });
  await again.waitFor(60_000);
  await again.getByRole('button', { name: 'Discard' }).click();
  await again.waitForGone();
  // The start-up sequence goes on: today is calibrated, so the bar waits for a new session.
  await third.getByRole('button', { name: 'Start Session' }).waitFor();
  await third.waitForText('Ready to Work');
  await waitForWindowSize(thirdWindow, 320, 80);
  await waitFor('the snapshot cleared', () => snapshot(third) === null);
});
