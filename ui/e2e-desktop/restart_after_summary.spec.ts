import { join } from 'node:path';
import type { WebElement } from 'selenium-webdriver';
import { test } from './desktop_fixture';
import type { Quorvin } from './quorvin';
import { calibrate, reachSummary, SCREENS_DIR, startSession, waitForWindowSize } from './steps';
import { waitFor } from './wait';
import { geometry, Screenshot, xMust } from './x11';

// After a session the summary fills a 640-pixel-wide window; skipping it brings the window
// back to the 320-pixel bar. A user who skips the summary and then clicks Start Session where
// they saw it must hit it with the first click: the bar may not move on screen when the
// window changes size under it.

/** Where the middle of an element is on the screen: the window's place plus the element's in the page. */
async function onScreen(q: Quorvin, windowId: string, element: WebElement): Promise<{ x: number; y: number }> {
  const box = (await q.driver.executeScript(
    'const r = arguments[0].getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };',
    element,
  )) as { x: number; y: number };
  const window = geometry(windowId)!;
  return { x: window.x + box.x, y: window.y + box.y };
}

/** Waits until the bar's middle is at `expected` on screen (the page lays out after the window changes). */
async function expectBarAt(q: Quorvin, windowId: string, expected: { x: number; y: number }, what: string): Promise<void> {
  const bar = q.getByRole('toolbar', { name: 'Quorvin' });
  let last: { x: number; y: number } | null = null;
  await waitFor(what, async () => {
    last = await onScreen(q, windowId, await bar.one());
    // Layout works in fractions of a pixel; a moved bar is off by half the change of width.
    return Math.abs(last.x - expected.x) < 0.5 && Math.abs(last.y - expected.y) < 0.5;
  }, { timeout: 5_000 }).catch((error: Error) => {
    throw new Error(`${error.message}: the bar is at ${JSON.stringify(last)}, it was at ${JSON.stringify(expected)}`);
  });
}

test('the bar keeps its place on screen through every change of size, and Start Session after the summary takes one click', async ({ desktop }) => {
  const q = await desktop.launch();
  const windowId = await q.mainWindow();
  await calibrate(q);
  await waitForWindowSize(windowId, 320, 80);
  const bar = q.getByRole('toolbar', { name: 'Quorvin' });
  const barAtStart = await onScreen(q, windowId, await bar.waitFor());

  await startSession(q, { mode: 'Zen', intention: 'Tidy the release branch', whitelist: [] });
  await waitForWindowSize(windowId, 320, 80);
  await expectBarAt(q, windowId, barAtStart, "the running session's bar where the idle bar was");
  await q.getByRole('button', { name: 'Stop Session' }).click();
  const end = q.getByRole('dialog', { name: 'End Session' });
  await waitForWindowSize(windowId, 560, 680);
  await expectBarAt(q, windowId, barAtStart, 'the bar over the end prompt where it was');
  await end.getByRole('radio', { name: 'I completed what I intended' }).click();
  await end.getByRole('button', { name: 'Continue' }).click();

  const summary = await reachSummary(q);
  await waitForWindowSize(windowId, 640, 850);
  await expectBarAt(q, windowId, barAtStart, 'the bar over the summary where it was');
  // Where the user sees Start Session while the summary shows.
  const seenAt = await onScreen(q, windowId, await q.getByRole('button', { name: 'Start Session' }).waitFor());
  Screenshot.take(join(SCREENS_DIR, 'desktop-summary-before-skip.png'));

  await summary.getByRole('button', { name: 'Skip' }).click();
  await waitForWindowSize(windowId, 320, 80);
  await expectBarAt(q, windowId, barAtStart, 'the bare bar where it was');
  Screenshot.take(join(SCREENS_DIR, 'desktop-bar-after-skip.png'));
  // One real click (the X pointer, as a hand moves it) where Start Session was seen. (No
  // --sync: it waits for a motion that never comes when the pointer is already there.)
  xMust('xdotool', 'mousemove', String(Math.round(seenAt.x)), String(Math.round(seenAt.y)), 'click', '1');
  await q.waitForText('Choose Your Session Type', 10_000);
  await waitForWindowSize(windowId, 420, 700);
  await expectBarAt(q, windowId, barAtStart, 'the bar over the setup where it was');
  Screenshot.take(join(SCREENS_DIR, 'desktop-setup-after-one-click.png'));
});
