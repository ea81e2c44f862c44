import { describe, expect, it, vi } from 'vitest';
import type { PermissionState } from '../api/records';
import { RecordingLogger } from '../ports/fake_time';
import { PermissionTracker, type PermissionApi } from './permission_tracker';

const DENIED: PermissionState = {
  platform: 'macos',
  allGranted: false,
  permissions: [{ permission_type: 'accessibility', status: 'denied', required: true, description: "Required to detect which app you're currently using" }],
  instructions: 'Quorvin needs Accessibility permission to detect which apps you\'re using.',
};
const GRANTED: PermissionState = { ...DENIED, allGranted: true, instructions: null };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(api: Partial<{ [K in keyof PermissionApi]: PermissionApi[K] }> = {}) {
  const full = {
    checkPermissions: vi.fn(api.checkPermissions ?? (async () => DENIED)),
    openSystemPermissions: vi.fn(api.openSystemPermissions ?? (async () => null)),
    requestPermission: vi.fn(api.requestPermission ?? (async () => null)),
    runSetupStep: vi.fn(api.runSetupStep ?? (async () => null)),
  };
  const logger = new RecordingLogger();
  return { api: full, logger, tracker: new PermissionTracker(full, logger) };
}

describe('PermissionTracker', () => {
  it('is loading until its first answer, with an unknown platform meanwhile', async () => {
    const answer = deferred<PermissionState>();
    const s = setup({ checkPermissions: () => answer.promise });
    expect(s.tracker.getSnapshot()).toMatchObject({ isLoading: true, isGranted: false, needsSetup: false, platform: 'unknown', platformName: 'unknown', platformIcon: '❓' });
    s.tracker.start();
    s.tracker.start();
    expect(s.api.checkPermissions).toHaveBeenCalledTimes(1);
    answer.resolve(DENIED);
    await answer.promise;
    await Promise.resolve();
    expect(s.tracker.getSnapshot()).toMatchObject({ isLoading: false, hasChecked: true, isGranted: false, needsSetup: true, platformName: 'macOS' });
  });

  it.each([
    ['Failed to check: osascript missing', 'Failed to check: osascript missing'],
    [undefined, 'Failed to check permissions'],
  ])('a failed check stores %j as %j', async (error, stored) => {
    const s = setup({ checkPermissions: () => Promise.reject(error) });
    expect(await s.tracker.checkPermissions()).toBeNull();
    expect(s.tracker.getSnapshot()).toMatchObject({ error: stored, isLoading: false, isGranted: false });
  });

  it('keeps its fallback messages for failed settings and requests', async () => {
    const s = setup({
      openSystemPermissions: () => Promise.reject('Failed to open System Preferences: no such file'),
      requestPermission: () => Promise.reject('Unknown permission type: Accessibility'),
    });
    await s.tracker.openSettings();
    expect(s.tracker.getSnapshot().error).toBe('Failed to open settings');
    await s.tracker.requestPermission('Accessibility');
    expect(s.tracker.getSnapshot().error).toBe('Failed to request permission');
    expect(s.api.checkPermissions).not.toHaveBeenCalled();
  });

  it('checks again after a request', async () => {
    const s = setup({ checkPermissions: async () => GRANTED });
    await s.tracker.requestPermission('accessibility');
    expect(s.api.requestPermission).toHaveBeenCalledWith('accessibility');
    expect(s.tracker.getSnapshot().isGranted).toBe(true);
  });

  it('a setup step checks again afterwards, and answers its error when it failed', async () => {
    const s = setup({
      runSetupStep: async (action) => {
        if (action === 'broken_step') throw new Error('No such extension folder');
        return null;
      },
    });
    expect(await s.tracker.runStep('install_gnome_extension')).toBeNull();
    expect(s.api.checkPermissions).toHaveBeenCalledTimes(1);
    expect(await s.tracker.runStep('broken_step')).toBe('No such extension folder');
    expect(s.api.checkPermissions).toHaveBeenCalledTimes(2);
  });

  it('lets a newer answer win over a slower older one', async () => {
    const first = deferred<PermissionState>();
    const second = deferred<PermissionState>();
    const answers = [first.promise, second.promise];
    const s = setup({ checkPermissions: () => answers.shift()! });
    const a = s.tracker.checkPermissions();
    const b = s.tracker.checkPermissions();
    second.resolve(GRANTED);
    await b;
    expect(s.tracker.getSnapshot().isLoading).toBe(true);
    first.resolve(DENIED);
    await a;
    expect(s.tracker.getSnapshot()).toMatchObject({ isGranted: true, isLoading: false });
  });
});
