import { expect, SharedClock, test } from './bridge_fixture';
import { MORNING, openPage } from './journeys';

// The setup screen on Wayland follows what the monitor says of the desktop; the scripted
// probe stands in for the backend chosen from the session.
test.describe('on a Wayland desktop', () => {
  test.use({ platform: 'linux-wayland' });

  test('with nothing to watch, the setup screen explains what is missing and steps aside for calibration on Skip', async ({
    page,
    bridge,
    screens,
  }) => {
    await bridge.setMonitorStatus({
      backend: 'none',
      state: 'unavailable',
      explanation:
        "The Wayland compositor, weston (XDG_CURRENT_DESKTOP), offers no zwlr_foreign_toplevel_manager_v1, and neither KWin (org.kde.KWin) nor GNOME Shell (org.gnome.Shell) is on the session bus. On Wayland, Quorvin works under sway and other wlroots compositors, KDE Plasma 5.27 or later, and GNOME with Quorvin's Shell extension; an X11 (Xorg) session works everywhere.",
    });
    const clock = new SharedClock(page, bridge, MORNING);
    await openPage(page, bridge.pageUrl, clock);
    const setup = screens.dialog('Setup Required');
    await expect(setup).toBeVisible();
    await expect(setup).toContainText('App Monitoring Unavailable');
    await expect(setup).toContainText('no supported desktop found');
    await expect(setup).toContainText('KDE Plasma 5.27 or later');
    await expect(screens.dialog('Daily Calibration')).toBeHidden();
    // The calibration panel opens underneath in the same start-up step; the window is
    // still the setup screen's.
    await screens.expectWindow('permissionSetup', { soft: true });
    await screens.shoot('55-permission-setup-wayland');
    await setup.getByRole('button', { name: 'Skip', exact: true }).click();
    await expect(setup).toBeHidden();
    await expect(screens.dialog('Daily Calibration')).toBeVisible();
    await screens.expectWindow('calibration');
  });

  test('a desktop that needs a step names it with one button, and the screen closes once the backend is ready', async ({
    page,
    bridge,
    screens,
  }) => {
    await bridge.setMonitorStatus({
      backend: 'gnome',
      state: 'needs_step',
      explanation:
        "Quorvin's GNOME Shell extension is not running. Install it with the button below; GNOME loads it at your next log-in.",
      stepAction: 'install_gnome_extension',
      stepLabel: 'Install the GNOME extension',
    });
    const clock = new SharedClock(page, bridge, MORNING);
    await openPage(page, bridge.pageUrl, clock);
    const setup = screens.dialog('Setup Required');
    await expect(setup).toContainText('One Step Needed');
    await expect(setup).toContainText('GNOME Shell');
    await expect(setup.getByRole('button', { name: 'Install the GNOME extension' })).toBeVisible();
    await screens.shoot('56-permission-setup-wayland-step');
    // The extension runs now (the next log-in, here simulated): the check after the button
    // finds the backend ready and the screen closes. The step's own command may fail in
    // the test bridge, which has no GNOME; the check runs either way.
    await bridge.setMonitorStatus({ backend: 'gnome', state: 'ready' });
    await setup.getByRole('button', { name: 'Install the GNOME extension' }).click();
    await expect(setup).toBeHidden();
    await expect(screens.dialog('Daily Calibration')).toBeVisible();
  });

  test('a supported desktop shows no setup screen at all', async ({ page, bridge, screens }) => {
    await bridge.setMonitorStatus({ backend: 'wlroots', state: 'ready' });
    const clock = new SharedClock(page, bridge, MORNING);
    await openPage(page, bridge.pageUrl, clock);
    await expect(screens.dialog('Daily Calibration')).toBeVisible();
    await expect(screens.dialog('Setup Required')).toBeHidden();
    expect(await bridge.invoke('get_current_platform')).toBe('linux-wayland');
    expect(await bridge.invoke('get_monitor_status')).toMatchObject({ backend: 'wlroots', state: 'ready' });
    await screens.shoot('57-wayland-supported-no-setup');
  });
});
