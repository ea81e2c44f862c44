import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Key } from 'selenium-webdriver';
import { expect, test } from '../e2e-desktop/desktop_fixture';
import { QUORVIN_BINARY, type Quorvin } from '../e2e-desktop/quorvin';
import { calibrate, SCREENS_DIR } from '../e2e-desktop/steps';
import { waitFor } from '../e2e-desktop/wait';
import { focusedAppId, FootApp, onSway, screenshot, windows } from './sway';

const NOTES = { name: 'Notes', id: 'notes', windowClass: 'QuorvinTestNotes' };
const PLACEHOLDER = 'Type a thought, task, or idea... (Press Enter)';
const PORTAL_SCRIPT = fileURLToPath(new URL('./stand_in_portal.py', import.meta.url));

/** A session bus config that starts no service of this machine's, listening in `dir`. */
function busConfig(dir: string): string {
  const path = join(dir, 'bus.conf');
  writeFileSync(
    path,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${dir}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
`,
  );
  return path;
}

/** A process whose output is kept line by line. */
function started(command: string, args: string[], env: NodeJS.ProcessEnv): { child: ChildProcess; lines: string[] } {
  const child = spawn(command, args, { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines: string[] = [];
  createInterface({ input: child.stdout! }).on('line', (line) => lines.push(line));
  return { child, lines };
}

/** The parking lot's input has the page's focus, and the bar has sway's. */
async function captureOpened(q: Quorvin) {
  await q.getByRole('textbox', { name: PLACEHOLDER }).waitFor();
  await waitFor('the parking lot input focused', async () =>
    (await q.driver.executeScript(
      'return document.activeElement && document.activeElement.getAttribute("placeholder")',
    )) === PLACEHOLDER,
  );
  await waitFor('the bar focused by sway', () => windows().some((w) => w.focused && w.pid === q.pid));
}

test('quorvin --capture on sway: the running program takes the thought, and the focus goes back to the window it came from', async ({
  desktop,
}) => {
  expect(onSway(), 'run under scripts/with-sway (e2e-wayland/run does)').toBe(true);
  desktop.installApps([NOTES]);
  const notes = new FootApp(NOTES);
  try {
    await notes.open();
    const wayland = {
      GDK_BACKEND: 'wayland',
      XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR,
      WAYLAND_DISPLAY: process.env.WAYLAND_DISPLAY,
    };
    const q = await desktop.launch({ env: wayland });
    await q.waitForLine('[Telemetry Loop] Monitor backend: wlroots');
    // sway has no global shortcuts for a program: the command is the way, and the program says so.
    await q.waitForLine(
      /^\[Shell\] No global shortcuts on this desktop \(.+\); bind the command "quorvin --capture" to a key in the desktop's keyboard settings$/,
    );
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

    await captureOpened(q);
    const input = q.getByRole('textbox', { name: PLACEHOLDER });
    screenshot(join(SCREENS_DIR, 'sway-capture.png'));

    await input.type(`Book the dentist${Key.ENTER}`);
    await q.waitForLine('[Shell] Capture done: focus handed back', { from });
    await waitFor('the notes window focused again', () => focusedAppId() === NOTES.windowClass);
  } finally {
    notes.close();
  }
});

test('On a desktop whose portal binds global shortcuts, the capture key is bound there and its press opens the parking lot', async ({
  desktop,
}) => {
  expect(onSway(), 'run under scripts/with-sway (e2e-wayland/run does)').toBe(true);
  desktop.installApps([NOTES]);
  const notes = new FootApp(NOTES);
  // The session bus of this desktop: private, with a stand-in portal on it (sway's own portal
  // has no global shortcuts; KDE Plasma's and GNOME's answer like this one).
  const busDir = mkdtempSync(join(tmpdir(), 'quorvin-bus-'));
  const bus = started('dbus-daemon', [`--config-file=${busConfig(busDir)}`, '--nofork', '--print-address=1'], process.env);
  let portal: ReturnType<typeof started> | null = null;
  try {
    await waitFor('the session bus address', () => bus.lines.length > 0);
    const address = bus.lines[0];
    portal = started('/usr/bin/python3', [PORTAL_SCRIPT], { ...process.env, DBUS_SESSION_BUS_ADDRESS: address });
    await waitFor('the stand-in portal', () => portal!.lines.includes('ready'));

    await notes.open();
    const q = await desktop.launch({
      env: {
        GDK_BACKEND: 'wayland',
        XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR,
        WAYLAND_DISPLAY: process.env.WAYLAND_DISPLAY,
        DBUS_SESSION_BUS_ADDRESS: address,
      },
    });
    await q.waitForLine("[Shell] Capture key: Ctrl+Alt+P, bound by the desktop's global shortcuts");
    const calls = portal.lines.filter((line) => line.startsWith('call '));
    expect(calls[0]).toBe('call Register app.quorvin.desktop');
    expect(calls[1]).toMatch(/^call CreateSession \/org\/freedesktop\/portal\/desktop\/session\//);
    expect(calls[2]).toBe('call BindShortcuts capture=CTRL+ALT+p');
    await calibrate(q);
    await notes.focus();

    const from = q.mark();
    portal.child.stdin!.write('press\n');
    await q.waitForLine('[Shell] Capture: the parking lot takes the keyboard', { from });
    await captureOpened(q);
    await q.getByRole('textbox', { name: PLACEHOLDER }).type(`Water the plants${Key.ENTER}`);
    await q.waitForLine('[Shell] Capture done: focus handed back', { from });
    await waitFor('the notes window focused again', () => focusedAppId() === NOTES.windowClass);
  } finally {
    notes.close();
    portal?.child.kill('SIGTERM');
    bus.child.kill('SIGTERM');
    rmSync(busDir, { recursive: true, force: true });
  }
});
