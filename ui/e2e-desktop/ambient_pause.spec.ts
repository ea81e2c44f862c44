import { expect, test } from './desktop_fixture';
import { STARTED, type Quorvin } from './quorvin';
import { waitFor } from './wait';
import { xMust } from './x11';

// Nobody can see the bar: the screensaver is on, the bar is iconified, or nobody has touched
// the keyboard or the pointer for a while. Every endless animation on the page then stands
// still, and the first input brings them back. The test build shortens the two minutes
// without input to a few seconds, so that the test waits on the idle time it injects (no
// input at all) rather than on the product's two minutes.
const IDLE_LIMIT_SECONDS = 4;

/** The page's endless animations by their play state, as WebKit runs them. */
async function endless(q: Quorvin): Promise<{ running: number; paused: number }> {
  return (await q.driver.executeScript(`
    const all = document.getAnimations().filter((a) => a.effect && a.effect.getTiming().iterations === Infinity);
    return { running: all.filter((a) => a.playState === 'running').length, paused: all.filter((a) => a.playState === 'paused').length };
  `)) as { running: number; paused: number };
}

const unseen = (q: Quorvin) => q.driver.executeScript('return document.documentElement.dataset.unseen ?? null');

/** Input as a person gives it: the pointer moves (XTest, which the X server counts as input). */
function nudgePointer(step: number): void {
  xMust('xdotool', 'mousemove', String(300 + (step % 7) * 11), String(500 + (step % 5) * 13));
}

test('the motion stands still while the screen is blanked, the bar iconified or the desk left alone, and moves again on the next input', async ({
  desktop,
}) => {
  const q = await desktop.launch({ env: { QUORVIN_TEST_UNSEEN_IDLE_SECONDS: String(IDLE_LIMIT_SECONDS) } });
  await q.waitForLine(STARTED, { timeout: 60_000 });
  const windowId = await q.mainWindow();
  await q.getByRole('dialog', { name: 'Daily Calibration' }).waitFor(60_000);

  const moving = async (what: string) => {
    await waitFor(what, async () => (await endless(q)).running > 0 && (await unseen(q)) === null, { timeout: 5_000 });
  };
  const stillFor = async (reason: string, from: number) => {
    await q.waitForLine(`[App] Ambient motion paused: ${reason}`, { from, timeout: 20_000 });
    expect(await unseen(q)).toBe(reason);
    const now = await endless(q);
    expect(now.running, `running endless animations while ${reason}`).toBe(0);
    expect(now.paused).toBeGreaterThan(0);
  };
  let step = 0;
  const resumeWithInput = async (what: string) => {
    const from = q.mark();
    nudgePointer(step++);
    await q.waitForLine('[App] Ambient motion resumed', { from, timeout: 5_000 });
    await moving(what);
  };

  nudgePointer(step++);
  await moving('the first screen moving while someone is there');

  // The screensaver on (MIT-SCREEN-SAVER's state), then the pointer moved.
  let from = q.mark();
  xMust('xset', 's', 'activate');
  await stillFor('blanked', from);
  await resumeWithInput('the motion back once the screensaver ends');

  // The bar iconified, then brought back.
  from = q.mark();
  xMust('xdotool', 'windowminimize', windowId);
  await stillFor('hidden', from);
  from = q.mark();
  xMust('xdotool', 'windowmap', windowId);
  xMust('xdotool', 'windowactivate', windowId);
  await q.waitForLine('[App] Ambient motion resumed', { from, timeout: 10_000 });
  await moving('the motion back once the bar is shown');

  // No input at all: the desk left alone past the idle limit.
  from = q.mark();
  await stillFor('idle', from);
  await resumeWithInput('the motion back on the first input after idling');

  expect(q.linesMatching(/^(Uncaught|Unhandled rejection)/)).toEqual([]);
});
