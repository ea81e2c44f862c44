import { join } from 'node:path';
import { expect, test } from './desktop_fixture';
import type { Quorvin } from './quorvin';
import { calibrate, readClock, SCREENS_DIR, startSession } from './steps';
import { recoverySnapshot } from './store';
import { waitFor } from './wait';
import { Screenshot } from './x11';

const EDITOR = { name: 'Code Editor', id: 'code-editor', windowClass: 'QuorvinTestEditor' };
// A crash this soon after a start or a resume comes well before the clock's first
// 30-second snapshot: only the snapshot written at once can bring the session back.
const KILL_WITHIN_MS = 5_000;
// How long the kill waits for the snapshot to land: the write takes milliseconds, and the
// rest of the five seconds is left for the poll's last round and the kill itself.
const SNAPSHOT_WAIT_MS = 4_000;

const snapshot = (q: Quorvin) => recoverySnapshot(q.home.databasePath);

const startedId = (line: string) => /Session started: ([0-9a-f-]{36})/.exec(line)![1];

/**
 * Kills the program as soon as the session's snapshot is in the database, and no later than
 * SNAPSHOT_WAIT_MS after `shownAt` whether it is there or not. The wait is for the write that
 * is on its way to the store when the bar shows the session: a kill before it lands would
 * make the test a race. Returns the snapshot the next start should find (null when none was
 * written in time) and how long after `shownAt` the kill came.
 */
async function killSoonAfter(q: Quorvin, sessionId: string, shownAt: number) {
  const stored = await waitFor(
    `the snapshot of ${sessionId}`,
    () => {
      const row = snapshot(q);
      return row?.sessionId === sessionId ? row : null;
    },
    { timeout: Math.max(0, shownAt + SNAPSHOT_WAIT_MS - Date.now()), interval: 50 },
  ).catch(() => null);
  const killedAfterMs = Date.now() - shownAt;
  await q.killHard();
  return { stored, killedAfterMs };
}

/**
 * The next start's prompt, checked against the session it should offer. The start-up names
 * the first screen it draws: a start that goes on to the bar has lost the session, and fails
 * here rather than at a timeout.
 */
async function promptOf(q: Quorvin, elapsedSeconds: number) {
  const first = await q.waitForLine('[App] First screen drawn:', { timeout: 60_000 });
  expect(first, 'the start after the crash offers the interrupted session').toContain('First screen drawn: recovery');
  const prompt = q.getByRole('dialog', { name: 'Session Interrupted' });
  await prompt.waitFor();
  const shown = await prompt.text();
  expect(shown).toContain('Zen Mode');
  expect(shown).toContain('25 min session');
  const minutes = Math.floor(elapsedSeconds / 60);
  expect(shown).toContain(`${minutes} min elapsed • ${25 - minutes} min remaining`);
  expect(shown).toContain('1 app whitelisted');
  return prompt;
}

test('kill -9 within 5 s of a start and within 5 s of a resume: each next start offers the session', async ({
  desktop,
}) => {
  const [editor] = desktop.installApps([EDITOR]);
  await editor.open();
  await editor.activate();

  const first = await desktop.launch();
  await calibrate(first);
  await startSession(first, { mode: 'Zen', intention: 'Answer the review comments', whitelist: [EDITOR.name] });
  // startSession returns once the bar shows the running session.
  const startShown = Date.now();
  const sessionId = startedId(await first.waitForLine('[SessionManager] Session started:'));
  const startKill = await killSoonAfter(first, sessionId, startShown);
  expect(startKill.killedAfterMs, 'killed within 5 s of the start').toBeLessThan(KILL_WITHIN_MS);

  // The session killed before its first 30 seconds is offered.
  const second = await desktop.launch();
  const prompt = await promptOf(second, startKill.stored?.elapsedSeconds ?? 0);
  const fromStart = startKill.stored!;
  expect(fromStart.elapsedSeconds).toBeLessThan(KILL_WITHIN_MS / 1000);
  const from = second.mark();
  await prompt.getByRole('button', { name: 'Continue Session' }).click();
  await prompt.waitForGone();
  await second.getByRole('button', { name: 'Stop Session' }).waitFor();
  const resumeShown = Date.now();
  expect(await second.waitForLine('[Recovery] Resuming session from:', { from })).toContain(sessionId);
  const resumedId = startedId(await second.waitForLine('[SessionManager] Session started:', { from }));
  expect(resumedId).not.toBe(sessionId);
  expect((await readClock(second)).elapsedSeconds).toBeGreaterThanOrEqual(fromStart.elapsedSeconds);
  // Resuming clears the old snapshot; the resumed session's own must take its place at once.
  const resumeKill = await killSoonAfter(second, resumedId, resumeShown);
  expect(resumeKill.killedAfterMs, 'killed within 5 s of the resume').toBeLessThan(KILL_WITHIN_MS);

  // The resumed session is offered in its turn, and continuing it resumes that one.
  const third = await desktop.launch();
  const again = await promptOf(third, resumeKill.stored?.elapsedSeconds ?? fromStart.elapsedSeconds);
  // The picture is of the prompt as it stays, once its entrance has played.
  const card = await again.one();
  await waitFor('the prompt to finish rising', () =>
    third.driver.executeScript<boolean>(
      'return arguments[0].getAnimations().every((a) => a.playState === "finished")',
      card,
    ),
  );
  Screenshot.take(join(SCREENS_DIR, 'desktop-recovery-after-early-crash.png'));
  const fromResume = resumeKill.stored!;
  expect(fromResume.elapsedSeconds).toBeGreaterThanOrEqual(fromStart.elapsedSeconds);
  expect(fromResume.elapsedSeconds).toBeLessThan(fromStart.elapsedSeconds + KILL_WITHIN_MS / 1000);
  const thirdFrom = third.mark();
  await again.getByRole('button', { name: 'Continue Session' }).click();
  await again.waitForGone();
  await third.getByRole('button', { name: 'Stop Session' }).waitFor();
  expect(await third.waitForLine('[Recovery] Resuming session from:', { from: thirdFrom })).toContain(resumedId);
  await third.waitForLine(`[Recovery] Elapsed seconds: ${fromResume.elapsedSeconds}`, { from: thirdFrom });
});
