import { join } from 'node:path';
import { expect, test } from '../e2e-desktop/desktop_fixture';
import { calibrate, SCREENS_DIR, startSession, waitForWindowSize } from '../e2e-desktop/steps';
import { waitFor } from '../e2e-desktop/wait';
import { focusedAppId, FootApp, onSway, outputOf, screenshot, windows } from './sway';

const EDITOR = { name: 'Code Editor', id: 'code-editor', windowClass: 'QuorvinTestEditor' };
const GAME = { name: 'Steam', id: 'steam', windowClass: 'QuorvinTestGame' };

type Rect = { x: number; y: number; width: number; height: number };

function within(inner: Rect, outer: Rect): boolean {
  return (
    inner.x >= outer.x &&
    inner.y >= outer.y &&
    inner.x + inner.width <= outer.x + outer.width &&
    inner.y + inner.height <= outer.y + outer.height
  );
}

test('Flow on sway: switching to an application off the whitelist raises the delay gate', async ({ desktop }) => {
  expect(onSway(), 'run under scripts/with-sway (e2e-wayland/run does)').toBe(true);
  // The desktop entries name the applications; their windows are native Wayland terminals
  // whose app ids are the entries' StartupWMClass.
  desktop.installApps([EDITOR, GAME]);
  const editor = new FootApp(EDITOR);
  const game = new FootApp(GAME);
  try {
    await editor.open();
    await game.open();
    await editor.focus();

    const q = await desktop.launch({
      env: { GDK_BACKEND: 'wayland', XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR, WAYLAND_DISPLAY: process.env.WAYLAND_DISPLAY },
    });
    await q.waitForLine('[Telemetry Loop] Monitor backend: wlroots');
    const windowId = await q.mainWindow();
    // sway tiles every window it is not told to float; the program floats its own (no rule
    // of the user's here), or its size requests would never take effect.
    await waitFor('the bar floating', () => windows().some((w) => String(w.id) === windowId && w.floating));
    await calibrate(q);
    await startSession(q, { mode: 'Flow', intention: 'Answer the review comments', whitelist: [EDITOR.name] });
    // The program's own window took the focus when it appeared: back to the editor first.
    await editor.focus();
    await q.waitForLine(/App switch: Code Editor \| Category: productive \| Whitelisted: true/);
    const bar = await waitForWindowSize(windowId, 320, 80);
    const output = outputOf(windowId)!;
    expect(within(bar, output), `the bar ${JSON.stringify(bar)} on the output ${JSON.stringify(output)}`).toBe(true);

    const from = q.mark();
    // The switch a sway user's key binding makes.
    await game.focus();
    await q.waitForLine(/App switch: Steam \| Category: \w+ \| Whitelisted: false/, { from });
    const gate = q.getByRole('dialog', { name: 'Delay Gate' });
    await gate.waitFor();
    const text = await gate.text();
    expect(text).toContain('Flow Mode Protection');
    expect(text).toContain('Steam');
    expect(text).toMatch(/Or wait \d+s to proceed — penalty already applied/);
    await q.waitForLine(/^\[DelayGate\] Triggering for Steam \(\d+s\)$/, { from });
    // The window grows to the gate's size (sway honours a floating window's own size), and
    // the program moves it so that all of the gate stays on the output.
    const grown = await waitForWindowSize(windowId, 520, 720);
    await waitFor('the gate wholly on the output', () => {
      const now = windows().find((w) => String(w.id) === windowId);
      return now !== undefined && now.rect.width === 520 && within(now.rect, outputOf(windowId)!);
    });
    expect(grown.y).toBe(bar.y);
    // The gate fades and slides in: the screen is saved once it stands still.
    const element = await gate.waitFor();
    await waitFor('the gate to finish coming in', () =>
      q.driver.executeScript(
        `for (let el = arguments[0]; el; el = el.parentElement)
           if (el.getAnimations().some((a) => a.playState === 'running')) return false;
         return true;`,
        element,
      ),
    );
    screenshot(join(SCREENS_DIR, 'sway-delay-gate.png'));

    // Returning brings the last whitelisted application back to the front through the
    // compositor, and the gate closes.
    await gate.getByRole('button', { name: 'Return to Work' }).click();
    await waitFor('the editor back in front', () => focusedAppId() === EDITOR.windowClass);
    await q.waitForLine(/App switch: Code Editor \| Category: productive \| Whitelisted: true/, { from });
    await gate.waitForGone();
    // The bar comes back where it was: the middle of its top edge on the same point.
    await waitFor('the bar back where it was', () => {
      const now = windows().find((w) => String(w.id) === windowId);
      return (
        now !== undefined &&
        now.rect.width === 320 &&
        now.rect.height === 80 &&
        now.rect.x === bar.x &&
        now.rect.y === bar.y
      );
    });
  } finally {
    editor.close();
    game.close();
  }
});
