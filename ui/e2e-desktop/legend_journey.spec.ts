import { expect, test } from './desktop_fixture';
import type { FakeApp } from './fake_apps';
import type { Quorvin } from './quorvin';
import { calibrate, readClock, startSession, waitForWindowSize } from './steps';
import { sqlite } from './store';
import { waitFor } from './wait';
import { activeWindow } from './x11';

const EDITOR = { name: 'Code Editor', id: 'code-editor', windowClass: 'QuorvinTestEditor' };
const DISTRACTION = { name: 'Netflix', id: 'netflix', windowClass: 'QuorvinTestPlayer' };

const EXTENDING_OFFENSES = new Set([3, 6, 9, 12]);

/** The block screen's message for an offense number. */
function blockMessage(n: number, name: string): string {
  if (n === 1) return `${name} is blocked.`;
  if (n === 2) return `Again? ${name} is blocked.`;
  if (n === 3) return 'Session extended +5 minutes.';
  if (n === 4 || n === 5) return "You're fighting yourself.";
  return 'The wall is here to help you.';
}

/**
 * One offense: the distracting window comes to the front, the block screen stands in the
 * way, and "Return to Work" minimises the distracting window and brings the editor back.
 * Returns the offense number the screen showed and its text.
 */
async function offense(q: Quorvin, windowId: string, player: FakeApp, editor: FakeApp): Promise<{ n: number; shown: string }> {
  const from = q.mark();
  await player.activate();
  const block = q.getByRole('dialog', { name: 'Distraction Detected' });
  await block.waitFor();
  await waitForWindowSize(windowId, 520, 720);
  const shown = await block.text();
  const number = /Legend Mode • Offense #(\d+)/.exec(shown);
  expect(number, `an offense number on the block screen: ${shown}`).not.toBeNull();

  await block.getByRole('button', { name: 'Return to Work' }).click();
  await block.waitForGone();
  await waitFor(`${player.name} minimised (_NET_WM_STATE_HIDDEN)`, () => player.isMinimised());
  await waitFor(`${editor.name} active (_NET_ACTIVE_WINDOW)`, () => activeWindow() === editor.windowId);
  await waitForWindowSize(windowId, 320, 80);
  // The native side did it, and said so.
  await q.waitForLine(`[Telemetry] Successfully minimized: ${player.name}`, { from });
  await q.waitForLine(`[Telemetry] Successfully focused: ${editor.name}`, { from });
  await q.waitForLine(`[LegendIntervention] ✅ Successfully switched to ${editor.name}`, { from });
  // The monitor sees the editor in front again before the next offense.
  await q.waitForLine(`[Telemetry] ✅ Returned to whitelisted: ${editor.name}`, { from });
  return { n: Number(number![1]), shown };
}

test('Legend: the block screen sends the user back to work, repeated offenses extend the session, and the session ends with toasts, summary and reflection', async ({
  desktop,
}) => {
  const [editor, player] = desktop.installApps([EDITOR, DISTRACTION]);
  await editor.open();
  await player.open();
  await editor.bringToFront();

  const q = await desktop.launch();
  const windowId = await q.mainWindow();
  await calibrate(q);
  await startSession(q, { mode: 'Legend', intention: 'Ship the release notes', whitelist: [EDITOR.name] });
  // The monitor reports the editor as the application in front (the program's own window
  // may have been activated by the window manager when it appeared).
  await editor.activate();
  await q.waitForLine(/App switch: Code Editor \| Category: productive \| Whitelisted: true/);
  const planned = await readClock(q);
  expect(planned.totalSeconds).toBe(25 * 60);

  // Offenses until the session has been extended once; every screen shows the message and
  // the extension its offense number calls for.
  const offenses: number[] = [];
  let total = planned.totalSeconds;
  while (total === planned.totalSeconds) {
    expect(offenses.length, 'an extension within six offenses').toBeLessThan(6);
    const { n, shown } = await offense(q, windowId, player, editor);
    expect(n).toBeGreaterThan(offenses.at(-1) ?? 0);
    offenses.push(n);
    expect(shown).toContain(blockMessage(n, DISTRACTION.name));
    const extends_ = EXTENDING_OFFENSES.has(n);
    expect(shown.includes('Session Extended +5 min'), `offense #${n} extends: ${extends_}`).toBe(extends_);
    // The bar shows a new total on its clock's next tick, which can come after the block
    // screen and its toast are drawn; a total that never arrives, or a wrong one, still fails.
    const expected = planned.totalSeconds + (extends_ ? 5 * 60 : 0);
    total = await waitFor(`the bar's clock to total ${expected}s after offense #${n}`, async () => {
      const now = (await readClock(q)).totalSeconds;
      return now === expected ? now : null;
    });
  }
  expect(offenses.length, 'at least three offenses before the extension').toBeGreaterThanOrEqual(3);
  console.log(`Block screens showed offenses #${offenses.join(', #')}`);
  expect(q.linesMatching('[Legend] Session extended by 5 minutes')).toHaveLength(1);

  // Stop: the reason, then the unlocked badges one by one, then the summary and the reflection.
  await q.getByRole('button', { name: 'Stop Session' }).click();
  const end = q.getByRole('dialog', { name: 'End Session' });
  await end.waitFor();
  await waitForWindowSize(windowId, 560, 680);
  await end.getByRole('radio', { name: 'I completed what I intended' }).click();
  await end.getByRole('button', { name: 'Continue' }).click();

  const toast = q.getByRole('status', { name: 'Badge Unlocked' });
  await toast.waitFor();
  await waitForWindowSize(windowId, 440, 280);
  const unlocked: string[] = [];
  while (await toast.isVisible()) {
    const text = await toast.text();
    unlocked.push(text);
    await toast.getByRole('button', { name: 'Dismiss' }).click();
    await waitFor('the next toast or none', async () => !(await toast.isVisible()) || (await toast.text()) !== text);
  }
  expect(unlocked.join('\n')).toContain('First Blood');
  expect(unlocked.join('\n')).toContain('Legend Born');

  const summary = q.getByRole('region', { name: 'The Game Tape' });
  await summary.waitFor();
  await waitForWindowSize(windowId, 640, 850);
  const tape = await summary.text();
  const n = offenses.length;
  expect(tape).toMatch(new RegExp(`Distractions\\s*${n}\\s*Interventions\\s*${n}`));
  expect(tape).toMatch(new RegExp(`Intervention Response\\s*${n}\\s*Returned\\s*0\\s*Proceeded`));
  await summary.getByRole('button', { name: 'Reflect' }).click();

  const debrief = q.getByRole('region', { name: 'DEBRIEF' });
  await debrief.waitFor();
  await debrief.getByRole('textbox', { name: /What went well this session\?$/ }).type('Three offenses, three returns.');
  await debrief.getByRole('button', { name: 'Save Reflection' }).click();
  await q.getByRole('button', { name: 'Start Session' }).waitFor();
  await waitForWindowSize(windowId, 320, 80);

  // What the store kept.
  const sessions = sqlite(
    q.home.databasePath,
    'SELECT mode, intention, end_reason, distraction_attempts, interventions_used, ended_at IS NOT NULL FROM sessions',
  );
  const count = String(offenses.length);
  expect(sessions).toEqual([['Legend', 'Ship the release notes', 'mission_complete', count, count, '1']]);
  const [reflection] = sqlite(q.home.databasePath, 'SELECT what_went_well FROM reflections');
  expect(reflection).toEqual(['Three offenses, three returns.']);
  expect(sqlite(q.home.databasePath, 'SELECT count(*) FROM recovery_data')).toEqual([['0']]);
});
