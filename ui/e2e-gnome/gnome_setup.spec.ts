import { spawnSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from '../e2e-desktop/desktop_fixture';
import { SCREENS_DIR } from '../e2e-desktop/steps';

// The real program on GNOME without Quorvin's Shell extension: the setup screen says so and
// offers the one button, and the button installs and enables the extension for the user.

/** Whether the journeys run beside the private GNOME Shell of scripts/with-gnome. */
function onGnome(): boolean {
  return Boolean(process.env.QUORVIN_GNOME_START) && Boolean(process.env.WAYLAND_DISPLAY);
}

/** Saves what the page shows once the frame after the latest change is drawn. */
async function shoot(q: { driver: { executeAsyncScript(script: string): Promise<unknown>; takeScreenshot(): Promise<string> } }, name: string) {
  await q.driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
  );
  writeFileSync(join(SCREENS_DIR, name), await q.driver.takeScreenshot(), 'base64');
}

function enabledExtensions(): string {
  const result = spawnSync('gsettings', ['get', 'org.gnome.shell', 'enabled-extensions'], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`gsettings failed: ${result.stderr}`);
  return result.stdout;
}

test('GNOME without the extension: the setup screen offers to install it, and the button does', async ({ desktop }) => {
  expect(onGnome(), 'run beside scripts/with-gnome --shell (e2e-gnome/run does)').toBe(true);
  // The program shares the session's runtime folder (the shell's Wayland socket) and its
  // settings folder (GNOME's settings, which the step writes through dconf).
  const q = await desktop.launch({
    env: {
      GDK_BACKEND: 'wayland',
      XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR,
      WAYLAND_DISPLAY: process.env.WAYLAND_DISPLAY,
      XDG_CONFIG_HOME: process.env.XDG_CONFIG_HOME,
    },
  });
  await q.waitForLine('[Telemetry Loop] Monitor backend: gnome');
  const setup = q.getByRole('dialog', { name: 'Setup Required' });
  await setup.waitFor();
  const text = await setup.text();
  expect(text).toContain("Quorvin's GNOME extension is not running");
  expect(text).toContain('GNOME loads it at your next log-in');
  const button = setup.getByRole('button', { name: 'Install the GNOME extension' });
  await button.waitFor();
  await shoot(q, 'gnome-setup-step.png');

  await button.click();
  await q.waitForLine(/^\[GNOME\] Installed and enabled quorvin-watch(-legacy)?@quorvin\.app in /);
  const installed = q.linesMatching(/^\[GNOME\] Installed and enabled /)[0];
  const folder = installed.replace(/^\[GNOME\] Installed and enabled \S+ in /, '');
  expect(folder.startsWith(join(desktop.home.root, 'data', 'gnome-shell', 'extensions'))).toBe(true);
  expect(existsSync(join(folder, 'extension.js'))).toBe(true);
  expect(existsSync(join(folder, 'metadata.json'))).toBe(true);
  expect(enabledExtensions()).toMatch(/'quorvin-watch(-legacy)?@quorvin\.app'/);
  // The running shell loads it at the next log-in only: the screen now says that is all.
  await q.waitForText('installed and enabled, but not running yet');
  await shoot(q, 'gnome-setup-step-done.png');
});
