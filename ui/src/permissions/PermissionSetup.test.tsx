import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PermissionState } from '../api/records';
import { RecordingLogger } from '../ports/fake_time';
import { MONITOR_RECHECK_MS, NOT_DETECTED_DELAY_MS, PERMISSION_POLL_MS, PermissionSetup } from './PermissionSetup';

const detail = (status: 'granted' | 'denied' | 'not_required') => ({
  permission_type: 'accessibility' as const,
  status,
  required: true,
  description: "Required to detect which app you're currently using",
});
const X11: PermissionState = { platform: 'linux-x11', allGranted: true, permissions: [detail('not_required')], instructions: null };
const WESTON_TEXT =
  'The Wayland compositor, weston (XDG_CURRENT_DESKTOP), offers no zwlr_foreign_toplevel_manager_v1, and neither KWin (org.kde.KWin) nor GNOME Shell (org.gnome.Shell) is on the session bus. On Wayland, Quorvin works under sway and other wlroots compositors, KDE Plasma 5.27 or later, and GNOME with Quorvin\'s Shell extension; an X11 (Xorg) session works everywhere.';
const WAYLAND_UNAVAILABLE: PermissionState = {
  platform: 'linux-wayland',
  allGranted: false,
  permissions: [detail('denied')],
  instructions: WESTON_TEXT,
  monitor: { backend: 'none', state: 'unavailable', explanation: WESTON_TEXT, stepAction: null, stepLabel: null },
};
const STEP_TEXT = "Quorvin's GNOME Shell extension is not running.";
const WAYLAND_NEEDS_STEP: PermissionState = {
  platform: 'linux-wayland',
  allGranted: false,
  permissions: [detail('denied')],
  instructions: STEP_TEXT,
  monitor: {
    backend: 'gnome',
    state: 'needs_step',
    explanation: STEP_TEXT,
    stepAction: 'install_gnome_extension',
    stepLabel: 'Install the GNOME extension',
  },
};
const WAYLAND_READY: PermissionState = {
  platform: 'linux-wayland',
  allGranted: true,
  permissions: [detail('not_required')],
  instructions: null,
  monitor: { backend: 'wlroots', state: 'ready', explanation: '', stepAction: null, stepLabel: null },
};
const MAC_DENIED: PermissionState = { platform: 'macos', allGranted: false, permissions: [detail('denied')], instructions: 'Quorvin needs Accessibility permission.' };
const MAC_GRANTED: PermissionState = { ...MAC_DENIED, allGranted: true, permissions: [detail('granted')], instructions: null };

function setup(answers: Array<PermissionState | Promise<PermissionState>>, runSetupStep = vi.fn(async (_action: string) => null as unknown)) {
  const queue = [...answers];
  const props = {
    api: {
      checkPermissions: vi.fn(async () => (queue.length > 1 ? queue.shift()! : queue[0])),
      openSystemPermissions: vi.fn(async () => null),
      requestPermission: vi.fn(async () => null),
      runSetupStep,
    },
    onComplete: vi.fn(),
    onSkip: vi.fn(),
    onExpandedChange: vi.fn(),
    logger: new RecordingLogger(),
  };
  render(<PermissionSetup {...props} />);
  return props;
}

const settle = () => act(async () => {});
const wait = (ms: number) => act(async () => vi.advanceTimersByTime(ms));

describe('PermissionSetup', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('shows a spinner until the first answer', async () => {
    let answer!: (state: PermissionState) => void;
    setup([new Promise<PermissionState>((resolve) => (answer = resolve))]);
    expect(screen.getByRole('status').textContent).toContain('Checking permissions...');
    answer(MAC_DENIED);
    await settle();
    expect(screen.queryByText('Checking permissions...')).toBeNull();
  });

  it('completes by itself on X11, where nothing needs granting', async () => {
    const p = setup([X11]);
    await settle();
    expect(p.onComplete).toHaveBeenCalledTimes(1);
    expect(p.onSkip).not.toHaveBeenCalled();
    expect(screen.getByText("All set! You're ready to go.")).toBeTruthy();
  });

  it('completes by itself on a Wayland desktop whose backend is ready', async () => {
    const p = setup([WAYLAND_READY]);
    await settle();
    expect(p.onComplete).toHaveBeenCalledTimes(1);
    expect(p.api.runSetupStep).not.toHaveBeenCalled();
  });

  it('on a Wayland desktop with nothing to watch, explains, offers "Skip", and looks again every minute', async () => {
    const p = setup([WAYLAND_UNAVAILABLE, WAYLAND_UNAVAILABLE, WAYLAND_READY]);
    await settle();
    expect(screen.getByText('Linux (Wayland)')).toBeTruthy();
    expect(screen.getByText('· no supported desktop found')).toBeTruthy();
    expect(screen.getByText('App Monitoring Unavailable')).toBeTruthy();
    expect(screen.getByText(WESTON_TEXT)).toBeTruthy();
    expect(screen.queryByText(/needs an X11 session/)).toBeNull();
    expect(screen.queryByRole('button', { name: 'Open System Settings' })).toBeNull();
    await wait(MONITOR_RECHECK_MS - 1);
    expect(p.api.checkPermissions).toHaveBeenCalledTimes(1);
    await wait(1);
    expect(p.api.checkPermissions).toHaveBeenCalledTimes(2);
    expect(p.onComplete).not.toHaveBeenCalled();
    // The desktop became watchable (say KWin restarted): the card closes by itself.
    await wait(MONITOR_RECHECK_MS);
    expect(p.onComplete).toHaveBeenCalledTimes(1);
  });

  it('"Skip" on an unavailable Wayland desktop skips', async () => {
    const p = setup([WAYLAND_UNAVAILABLE]);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Skip' }));
    expect(p.onSkip).toHaveBeenCalledTimes(1);
    expect(p.onComplete).not.toHaveBeenCalled();
  });

  it('on a Wayland desktop that needs a step, names it, runs it from its button, and checks again', async () => {
    let finishStep!: () => void;
    const runSetupStep = vi.fn(() => new Promise<unknown>((resolve) => (finishStep = () => resolve(null))));
    const p = setup([WAYLAND_NEEDS_STEP, WAYLAND_READY], runSetupStep);
    await settle();
    expect(screen.getByText('· GNOME Shell')).toBeTruthy();
    expect(screen.getByText('One Step Needed')).toBeTruthy();
    expect(screen.getByText(STEP_TEXT)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Install the GNOME extension' }));
    await settle();
    expect(runSetupStep).toHaveBeenCalledWith('install_gnome_extension');
    expect((screen.getByRole('button', { name: 'Working...' }) as HTMLButtonElement).disabled).toBe(true);
    expect(p.api.checkPermissions).toHaveBeenCalledTimes(1);
    finishStep();
    await settle();
    expect(p.api.checkPermissions).toHaveBeenCalledTimes(2);
    expect(p.onComplete).toHaveBeenCalledTimes(1);
  });

  it('a step that fails says why and leaves its button to try again', async () => {
    const runSetupStep = vi.fn(async () => {
      throw new Error('Cannot write ~/.local/share/gnome-shell/extensions: Permission denied');
    });
    const p = setup([WAYLAND_NEEDS_STEP], runSetupStep);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Install the GNOME extension' }));
    await settle();
    expect(screen.getByText('The step did not finish')).toBeTruthy();
    expect(screen.getByText('Cannot write ~/.local/share/gnome-shell/extensions: Permission denied')).toBeTruthy();
    expect(p.api.checkPermissions).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('button', { name: 'Install the GNOME extension' })).toBeTruthy();
    expect(p.onComplete).not.toHaveBeenCalled();
  });

  it('on macOS opens the settings, grows, and checks every 2 seconds while expanded', async () => {
    const p = setup([MAC_DENIED]);
    await settle();
    expect(screen.getByText('Accessibility Permission')).toBeTruthy();
    expect(screen.getByText('Data stays on your device. Nothing is sent anywhere.')).toBeTruthy();
    await wait(PERMISSION_POLL_MS * 3);
    expect(p.api.checkPermissions).toHaveBeenCalledTimes(1);
    expect(p.onExpandedChange).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole('button', { name: 'Open System Settings' }));
    await settle();
    expect(p.api.openSystemPermissions).toHaveBeenCalledTimes(1);
    expect(p.onExpandedChange).toHaveBeenCalledWith(true);
    expect(screen.getByText('Privacy & Security → Accessibility')).toBeTruthy();
    expect(screen.getByText('Find & enable "Quorvin"')).toBeTruthy();
    expect(screen.queryByText('Data stays on your device. Nothing is sent anywhere.')).toBeNull();
    await wait(PERMISSION_POLL_MS * 3);
    expect(p.api.checkPermissions).toHaveBeenCalledTimes(4);
    // The card stays in place while a polled check runs.
    expect(screen.getByRole('button', { name: 'Open System Settings' })).toBeTruthy();
  });

  it('completes by itself when a polled check finds the permission granted', async () => {
    const p = setup([MAC_DENIED, MAC_DENIED, MAC_GRANTED]);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Open System Settings' }));
    await wait(PERMISSION_POLL_MS);
    expect(p.onComplete).not.toHaveBeenCalled();
    await wait(PERMISSION_POLL_MS);
    expect(p.onComplete).toHaveBeenCalledTimes(1);
  });

  it('"Check Again" that finds nothing shows the not-detected box 100 ms later', async () => {
    let answer!: (state: PermissionState) => void;
    const p = setup([MAC_DENIED, new Promise<PermissionState>((resolve) => (answer = resolve)), MAC_DENIED]);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Open System Settings' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: "I've Enabled It — Check Again" }));
    await settle();
    expect(screen.getByRole('button', { name: 'Checking...' })).toBeTruthy();
    answer(MAC_DENIED);
    await settle();
    expect(screen.getByRole('button', { name: "I've Enabled It — Check Again" })).toBeTruthy();
    expect(screen.queryByText(/Permission not detected/)).toBeNull();
    await wait(NOT_DETECTED_DELAY_MS);
    expect(screen.getByText(/Permission not detected/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: "I've enabled it — Proceed Anyway" }));
    expect(p.onComplete).toHaveBeenCalledTimes(1);
  });

  it.each(['Close', 'Skip for now (limited functionality)'])('"%s" skips', async (name) => {
    const p = setup([MAC_DENIED]);
    await settle();
    fireEvent.click(screen.getByRole('button', { name }));
    expect(p.onSkip).toHaveBeenCalledTimes(1);
  });
});
