import { join } from 'node:path';
import { expect, test } from './desktop_fixture';
import type { Quorvin } from './quorvin';
import { SCREENS_DIR } from './steps';
import { waitFor } from './wait';
import { activate, activeWindow, Screenshot, windowsOfPid, xMust } from './x11';

// A day's session by the keyboard alone, on the real program: every input is an xdotool key
// press. After each step the test reads where the focus is (document.activeElement, through
// WebDriver) and checks it is where a keyboard user needs it.

interface Focused {
  role: string;
  name: string;
  /** The name of the dialog or region the focused element sits in, if any. */
  within: string;
}

const FOCUSED = `
  const el = document.activeElement;
  if (!el || el === document.body) return { role: 'body', name: '', within: '' };
  const text = (node) => (node ? node.textContent.replace(/\\s+/g, ' ').trim() : '');
  const byIds = (ids) => ids ? ids.split(/\\s+/).map((id) => text(document.getElementById(id))).join(' ') : '';
  const nameOf = (node) =>
    node.getAttribute('aria-label') || byIds(node.getAttribute('aria-labelledby')) ||
    (node.labels && node.labels.length ? text(node.labels[0]) : '') || text(node);
  const tag = el.tagName.toLowerCase();
  const role = el.getAttribute('role') || (tag === 'input' ? (el.type === 'range' ? 'slider' : el.type === 'radio' ? 'radio' : el.type === 'search' ? 'searchbox' : 'textbox') : tag);
  const box = el.closest('[role=dialog], section[aria-label], section[aria-labelledby], [role=toolbar], [role=status]');
  return { role, name: nameOf(el), within: box ? nameOf(box) : '' };
`;

async function focused(q: Quorvin): Promise<Focused> {
  return (await q.driver.executeScript(FOCUSED)) as Focused;
}

function key(...keys: string[]): void {
  xMust('xdotool', 'key', '--delay', '60', ...keys);
}

function type(text: string): void {
  xMust('xdotool', 'type', '--delay', '40', text);
}

/** Waits until the focus is on the control named `name` (and of `role`, when given). */
async function focusIs(q: Quorvin, name: string | RegExp, role?: string): Promise<Focused> {
  let last: Focused = { role: '', name: '', within: '' };
  return waitFor(`the focus on ${String(name)}`, async () => {
    last = await focused(q);
    const named = typeof name === 'string' ? last.name === name : name.test(last.name);
    return named && (!role || last.role === role) ? last : null;
  }).catch((error: Error) => {
    throw new Error(`${error.message}; it is on ${JSON.stringify(last)}`);
  });
}

/** Presses Tab until the control named `name` has the focus, checking it never falls to the body. */
async function tabTo(q: Quorvin, name: string): Promise<void> {
  for (let presses = 0; presses < 40; presses++) {
    const now = await focused(q);
    expect(now.role, 'the focus is never on the page body').not.toBe('body');
    if (now.name === name) return;
    key('Tab');
  }
  throw new Error(`Tab never reached ${name}; the focus is on ${JSON.stringify(await focused(q))}`);
}

test('a session by the keyboard alone: calibrate, set up, start, stop with a reason, skip the summary', async ({ desktop }) => {
  const q = await desktop.launch();
  const windowId = await q.mainWindow();
  // The window does not take the focus when it appears; the user brings it to the front.
  await waitFor('the window to be active', () => {
    activate(windowId);
    return activeWindow() === windowId;
  });

  // The calibration opens by itself, on its first slider; the arrow keys move it.
  await q.getByRole('dialog', { name: 'Daily Calibration' }).waitFor(60_000);
  expect((await focusIs(q, 'How many hours did you sleep?', 'slider')).within).toBe('Daily Calibration');
  key('Right');
  await q.waitForText('8 hours');
  await tabTo(q, 'Next');
  key('Return');
  await focusIs(q, 'Emotional Residue (1-10)', 'slider');
  await tabTo(q, 'Next');
  key('Return');
  // The mood is a radio group: the first mood is its way in, and an arrow key chooses the next.
  await focusIs(q, 'Energized', 'radio');
  key('Down');
  await focusIs(q, 'Calm', 'radio');
  await tabTo(q, 'Next');
  key('Return');
  await focusIs(q, 'Email');
  await tabTo(q, 'Complete Calibration');
  key('Return');
  // Back to the bar, on the control it now offers.
  expect((await focusIs(q, 'Start Session')).within).toBe('Quorvin');

  // The bar's menu opens from the keyboard too, and Escape closes it.
  const windows = windowsOfPid(q.pid).length;
  key('shift+F10');
  await waitFor('the bar menu', () => windowsOfPid(q.pid).length > windows);
  Screenshot.take(join(SCREENS_DIR, 'desktop-keyboard-bar-menu.png'));
  key('Escape');
  await waitFor('the bar menu to close', () => windowsOfPid(q.pid).length === windows);
  await focusIs(q, 'Start Session');

  // The setup wizard: each step opens on its first control.
  key('Return');
  await focusIs(q, /^Deep Session/, 'radio');
  await tabTo(q, 'NEXT');
  key('Return');
  await focusIs(q, 'Primary Intention', 'textbox');
  type('Write the release notes');
  // The text field shows its focus mark, as the buttons do (looked at).
  Screenshot.take(join(SCREENS_DIR, 'desktop-keyboard-intention.png'));
  key('Tab');
  await focusIs(q, 'Zen', 'radio');
  await tabTo(q, 'NEXT');
  key('Return');
  await q.waitForText('Whitelist: Applications', 60_000);
  await focusIs(q, 'Whitelist: Applications');
  await tabTo(q, 'NEXT');
  key('Return');
  await q.waitForText('Whitelist: Browser & Domains');
  await focusIs(q, /.+/, 'radio');
  await tabTo(q, 'NEXT');
  key('Return');
  await q.waitForText('Get Grounded');
  await tabTo(q, 'Begin Preparation');
  key('Return');
  await focusIs(q, 'Start Now');
  key('Return');
  await q.waitForText('Are you ready to start or do you need more time?');
  await tabTo(q, 'Start Now');
  key('Return');
  await q.getByRole('button', { name: 'Stop Session' }).waitFor();
  expect((await focused(q)).within, 'the running session hands the focus to the bar').toBe('Quorvin');

  // Stop with a reason.
  await tabTo(q, 'Stop Session');
  key('Return');
  expect((await focusIs(q, 'I completed what I intended', 'radio')).within).toBe('End Session');
  key('space');
  await tabTo(q, 'Continue');
  key('Return');

  // Badge toasts first (the first session unlocks some), then the summary.
  const summary = q.getByRole('region', { name: 'The Game Tape' });
  await waitFor('the summary', async () => {
    if (await summary.isVisible()) return true;
    if (await q.getByRole('button', { name: 'Dismiss' }).isVisible()) {
      await tabTo(q, 'Dismiss');
      key('Return');
    }
    return false;
  });
  expect((await focusIs(q, 'Reflect')).within, 'the summary opens on its way on').toBe('The Game Tape');
  Screenshot.take(join(SCREENS_DIR, 'desktop-keyboard-summary.png'));
  await tabTo(q, 'Skip');
  key('Return');
  expect((await focusIs(q, 'Start Session')).within).toBe('Quorvin');

  expect(q.linesMatching(/^(Uncaught|Unhandled rejection)/)).toEqual([]);
});
