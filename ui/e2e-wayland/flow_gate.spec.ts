import { join } from 'node:path';
import { expect, test } from '../e2e-desktop/desktop_fixture';
import { calibrate, SCREENS_DIR, startSession, waitForWindowSize } from '../e2e-desktop/steps';
import { waitFor } from '../e2e-desktop/wait';
import { focusedAppId, FootApp, onSway, screenshot, swaymsg } from './sway';

const EDITOR = { name: 'Code Editor', id: 'code-editor', windowClass: 'QuorvinTestEditor' };
const GAME = { name: 'Steam', id: 'steam', windowClass: 'QuorvinTestGame' };

test('Flow on sway: switching to an application off the whitelist raises the delay gate', async ({ desktop }) => {
  expect(onSway(), 'run under scripts/with-sway (e2e-wayland/run does)').toBe(true);
  // The desktop entries name the applications; their windows are native Wayland terminals
  // whose app ids are the entries' StartupWMClass.
  desktop.installApps([EDITOR, GAME]);
  const editor = new FootApp(EDITOR);
  const game = new FootApp(GAME);
  try {
    // sway tiles every window it is not told to float; a sway user keeps a small always-there
    // bar like this one floating with a rule of this kind, and only then do the program's
    // own size requests (bar, setup, gate) take effect.
    swaymsg('for_window [app_id="quorvin"] floating enable');
    await editor.open();
    await game.open();
    await editor.focus();

    const q = await desktop.launch({
      env: { GDK_BACKEND: 'wayland', XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR, WAYLAND_DISPLAY: process.env.WAYLAND_DISPLAY },
    });
    await q.waitForLine('[Telemetry Loop] Monitor backend: wlroots');
    const windowId = await q.mainWindow();
    await calibrate(q);
    await startSession(q, { mode: 'Flow', intention: 'Answer the review comments', whitelist: [EDITOR.name] });
    // The program's own window took the focus when it appeared: back to the editor first.
    await editor.focus();
    await q.waitForLine(/App switch: Code Editor \| Category: productive \| Whitelisted: true/);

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
    // The window grows to the gate's size (sway honours a floating window's own size).
    await waitForWindowSize(windowId, 520, 720);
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
    await waitForWindowSize(windowId, 320, 80);
  } finally {
    editor.close();
    game.close();
  }
});
