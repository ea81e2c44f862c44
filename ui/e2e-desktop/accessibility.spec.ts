import { join } from 'node:path';
import { accessibilityTree, describeTree, PrivateBus, type Accessible } from './a11y';
import { expect, test } from './desktop_fixture';
import type { Quorvin } from './quorvin';
import { calibrate, reachSummary, SCREENS_DIR, startSession, waitForWindowSize } from './steps';
import { waitFor } from './wait';
import { Screenshot } from './x11';

// What a screen reader is given on the bar, a wizard step, a delay gate and the summary,
// read from the real program over AT-SPI: the window has a name, and every control a person
// can act on has a role and a name to speak.

const EDITOR = { name: 'Code Editor', id: 'code-editor', windowClass: 'QuorvinTestEditor' };
const GAME = { name: 'Steam', id: 'steam', windowClass: 'QuorvinTestGame' };

let bus: PrivateBus;
test.beforeEach(async () => {
  bus = await PrivateBus.start();
});
test.afterEach(async () => {
  await bus.stop();
});

/** The tree once the page's part shows `expected`; checks the window's name and every control's. */
async function checkedTree(q: Quorvin, what: string, expected: (tree: Accessible[]) => boolean): Promise<Accessible[]> {
  let tree: Accessible[] = [];
  await waitFor(`the accessibility tree of ${what}`, () => expected((tree = accessibilityTree(q.pid, bus))), {
    timeout: 60_000,
    interval: 1000,
  }).catch((error: Error) => {
    throw new Error(`${error.message}\n${describeTree(tree)}`);
  });
  const frames = tree.filter((node) => node.role === 'frame');
  expect(frames.map((frame) => frame.name), `${what}: the window is named`).toEqual(['Quorvin']);
  const interactive = tree.filter((node) => node.interactive);
  expect(interactive.length, `${what}: there are controls`).toBeGreaterThan(0);
  const unnamed = interactive.filter((node) => node.name.trim() === '');
  expect(unnamed, `${what}: every control has a name\n${describeTree(tree)}`).toEqual([]);
  return tree;
}

const has = (role: string, name: string | RegExp) => (tree: Accessible[]) =>
  tree.some((node) => node.role === role && (typeof name === 'string' ? node.name === name : name.test(node.name)));

test('the bar, a wizard step, a delay gate and the summary give a screen reader a name for every control', async ({ desktop }) => {
  const [editor, game] = desktop.installApps([EDITOR, GAME]);
  await editor.open();
  await editor.bringToFront();
  const q = await desktop.launch({ env: bus.env });
  await q.mainWindow();

  // The calibration opens by itself: its first step, with its first slider focused.
  const calibration = await checkedTree(q, 'the calibration', has('slider', 'How many hours did you sleep?'));
  expect(calibration.find((node) => node.states.includes('focused'))?.name).toBe('How many hours did you sleep?');

  await calibrate(q);
  const bar = await checkedTree(q, 'the idle bar', has('push button', 'Start Session'));
  expect(bar.some((node) => node.role === 'tool bar' && node.name === 'Quorvin')).toBe(true);

  // A wizard step: the session mode as a radio group.
  await q.getByRole('button', { name: 'Start Session' }).click();
  await q.getByRole('button', { name: 'NEXT' }).click();
  const victory = await checkedTree(q, 'the setup step "Define Your Victory"', has('radio button', 'Flow'));
  expect(victory.filter((node) => node.role === 'radio button').map((node) => node.name)).toEqual(['Zen', 'Flow', 'Legend']);
  await q.getByRole('button', { name: 'Close' }).click();

  await startSession(q, { mode: 'Flow', intention: 'Answer the review comments', whitelist: [EDITOR.name] });
  await editor.activate();
  await q.waitForLine(/App switch: Code Editor \| Category: productive \| Whitelisted: true/);
  await game.open();
  await game.activate();
  await q.getByRole('dialog', { name: 'Delay Gate' }).waitFor();
  const gate = await checkedTree(q, 'the delay gate', has('dialog', 'Delay Gate'));
  Screenshot.take(join(SCREENS_DIR, 'desktop-a11y-delay-gate.png'));
  expect(gate.find((node) => node.states.includes('focused'))?.name, 'Return to Work has the focus').toBe('Return to Work');
  // The live region's words, as the page holds them.
  const spoken = (await q.driver.executeScript("return document.querySelector('[role=dialog] [role=status]')?.textContent")) as string;
  expect(spoken).toMatch(/^Delay Gate: \d+ seconds left$/);
  await q.getByRole('button', { name: 'Return to Work' }).click();
  // The gate closes and the window shrinks back to the bar; a click during the shrink can
  // land where the button was.
  await waitForWindowSize(await q.mainWindow(), 320, 80);

  await q.getByRole('button', { name: 'Stop Session' }).click();
  const end = q.getByRole('dialog', { name: 'End Session' });
  await end.getByRole('radio', { name: 'I completed what I intended' }).click();
  await end.getByRole('button', { name: 'Continue' }).click();
  await reachSummary(q);
  await checkedTree(q, 'the summary', has('push button', 'Skip'));
  Screenshot.take(join(SCREENS_DIR, 'desktop-a11y-summary.png'));
});
