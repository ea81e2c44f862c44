import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { expect, test } from '../e2e-desktop/desktop_fixture';
import { QUORVIN_BINARY } from '../e2e-desktop/quorvin';
import { calibrate, SCREENS_DIR } from '../e2e-desktop/steps';
import { waitFor } from '../e2e-desktop/wait';
import { focusedAppId, FootApp, onSway, screenshot, swaymsg, windows } from './sway';

const NOTES = { name: 'Notes', id: 'notes', windowClass: 'QuorvinTestNotes' };
const PLACEHOLDER = 'Type a thought, task, or idea... (Press Enter)';

test('quorvin --capture on sway: the running program takes the thought, and the focus goes back to the window it came from', async ({
  desktop,
}) => {
  expect(onSway(), 'run under scripts/with-sway (e2e-wayland/run does)').toBe(true);
  desktop.installApps([NOTES]);
  const notes = new FootApp(NOTES);
  try {
    swaymsg('for_window [app_id="quorvin"] floating enable');
    await notes.open();
    const wayland = {
      GDK_BACKEND: 'wayland',
      XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR,
      WAYLAND_DISPLAY: process.env.WAYLAND_DISPLAY,
    };
    const q = await desktop.launch({ env: wayland });
    await q.waitForLine('[Telemetry Loop] Monitor backend: wlroots');
    await calibrate(q);
    // Where a sway user presses the key bound to the command: in another application.
    await notes.focus();

    const from = q.mark();
    // What `bindsym … exec quorvin --capture` runs: a second launch that hands the capture to
    // the running program and ends.
    const launched = spawnSync(QUORVIN_BINARY, ['--capture'], {
      env: { ...desktop.home.env(), ...wayland },
      encoding: 'utf8',
      timeout: 30_000,
    });
    expect(launched.status, `${launched.stdout}${launched.stderr}`).toBe(0);
    await q.waitForLine('[Shell] Command line: capture', { from });
    await q.waitForLine('[Shell] Capture: the parking lot takes the keyboard', { from });

    // The parking lot's input has the page's focus, and the bar has the compositor's.
    const input = q.getByRole('textbox', { name: PLACEHOLDER });
    await input.waitFor();
    await waitFor('the parking lot input focused', async () =>
      (await q.driver.executeScript(
        'return document.activeElement && document.activeElement.getAttribute("placeholder")',
      )) === PLACEHOLDER,
    );
    await waitFor('the bar focused by sway', () => windows().some((w) => w.focused && w.pid === q.pid));
    screenshot(join(SCREENS_DIR, 'sway-capture.png'));

    await input.type(`Book the dentist${Key.ENTER}`);
    await q.waitForLine('[Shell] Capture done: focus handed back', { from });
    await waitFor('the notes window focused again', () => focusedAppId() === NOTES.windowClass);
  } finally {
    notes.close();
  }
});
