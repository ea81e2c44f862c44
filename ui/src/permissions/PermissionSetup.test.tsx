import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PermissionState } from '../api/records';
import { RecordingLogger } from '../ports/fake_time';
import { NOT_DETECTED_DELAY_MS, PERMISSION_POLL_MS, PermissionSetup } from './PermissionSetup';

const detail = (status: 'granted' | 'denied' | 'not_required') => ({
  permission_type: 'accessibility' as const,
  status,
  required: true,
  description: "Required to detect which app you're currently using",
});
const X11: PermissionState = { platform: 'linux-x11', allGranted: true, permissions: [detail('not_required')], instructions: null };
const WAYLAND: PermissionState = {
  platform: 'linux-wayland',
  allGranted: false,
  permissions: [detail('denied')],
  instructions:
    "Quorvin cannot see which app you're using in a Wayland session.\n\nMonitoring needs an X11 session:\n1. Log out\n2. Choose an X11 (Xorg) session on the login screen\n3. Log in and start Quorvin again",
};
const MAC_DENIED: PermissionState = { platform: 'macos', allGranted: false, permissions: [detail('denied')], instructions: 'Quorvin needs Accessibility permission.' };
const MAC_GRANTED: PermissionState = { ...MAC_DENIED, allGranted: true, permissions: [detail('granted')], instructions: null };

function setup(answers: Array<PermissionState | Promise<PermissionState>>) {
  const queue = [...answers];
  const props = {
    api: {
      checkPermissions: vi.fn(async () => (queue.length > 1 ? queue.shift()! : queue[0])),
      openSystemPermissions: vi.fn(async () => null),
      requestPermission: vi.fn(async () => null),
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

  it('on Wayland explains that monitoring needs an X11 session and offers "Skip"', async () => {
    const p = setup([WAYLAND]);
    await settle();
    expect(screen.getByText('Linux (Wayland)')).toBeTruthy();
    expect(screen.getByText('Monitoring needs an X11 session:')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Open System Settings' })).toBeNull();
    await wait(PERMISSION_POLL_MS * 5);
    expect(p.api.checkPermissions).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Skip' }));
    expect(p.onSkip).toHaveBeenCalledTimes(1);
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
