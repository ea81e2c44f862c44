import { describe, expect, it } from 'vitest';
import { takeStartupFacts } from './startup_facts';
import { CALIBRATION, harness, SNAPSHOT, type FakeApi } from './testing/controller_harness';

describe('AppController start-up', () => {
  it.each([
    {
      name: 'calibration found',
      setup: () => {},
      screen: 'idle',
      panel: null,
      size: '320x80',
      bandwidth: 80,
    },
    {
      name: 'no calibration',
      setup: (api: FakeApi) => api.loadCalibration.mockResolvedValue(null),
      screen: 'not-calibrated',
      panel: 'calibration',
      size: '420x720',
      bandwidth: 75,
    },
    {
      name: 'a recovery snapshot',
      setup: (api: FakeApi) => api.getRecoveryData.mockResolvedValue(SNAPSHOT),
      screen: 'recovery',
      panel: null,
      size: '520x580',
      bandwidth: 75,
    },
    {
      name: 'a failing snapshot read',
      setup: (api: FakeApi) =>
        api.getRecoveryData.mockRejectedValue('poisoned lock: another task failed inside'),
      screen: 'not-calibrated',
      panel: 'calibration',
      size: '420x720',
      bandwidth: 75,
      line: 'Failed to initialize: poisoned lock: another task failed inside',
    },
    {
      name: 'a failing calibration read',
      setup: (api: FakeApi) => api.loadCalibration.mockRejectedValue('Failed to load calibration: x'),
      screen: 'not-calibrated',
      panel: 'calibration',
      size: '420x720',
      bandwidth: 75,
      line: 'Failed to initialize: Failed to load calibration: x',
    },
  ])('with $name: $screen', async ({ setup, screen, panel, size, bandwidth, line }) => {
    const h = harness(setup);
    const mounting = h.controller.mount();
    expect(h.controller.getSnapshot().screen).toBe('loading');
    await mounting;
    await h.flush();
    const view = h.controller.getSnapshot();
    expect(view.screen).toBe(screen);
    expect(view.panel).toBe(panel);
    expect(h.lastSize()).toBe(size);
    expect(view.bandwidth.current).toBe(bandwidth);
    expect(h.shell.setAlwaysOnTop).toHaveBeenCalledWith(true);
    if (line) expect(h.logger.lines).toContain(line);
    if (screen === 'recovery') {
      expect(h.api.loadCalibration).not.toHaveBeenCalled();
      expect(view.recoveryData).toEqual(SNAPSHOT);
    }
  });

  it('initialises badges first, flags a streak at risk and carries on after a badge failure', async () => {
    const h = harness((api) => api.checkStreakAtRisk.mockResolvedValue(true));
    await h.controller.mount();
    await h.flush();
    expect(h.calls.indexOf('initBadges')).toBeLessThan(h.calls.indexOf('getRecoveryData'));
    expect(h.logger.lines).toContain('[App] Badge system initialized');
    expect(h.logger.lines).toContain('[App] Daily streak is at risk! Complete a session today.');
    expect(h.controller.getSnapshot().streakAtRisk).toBe(true);

    const failing = harness((api) => api.initBadges.mockRejectedValue('Failed to acquire database lock'));
    await failing.controller.mount();
    await failing.flush();
    expect(failing.logger.lines).toContain('[App] Failed to initialize badges: Failed to acquire database lock');
    expect(failing.controller.getSnapshot().screen).toBe('idle');
  });

  it('shows the daily streak count from the store, and 0 when it cannot be read', async () => {
    const h = harness((api) =>
      api.getStreak.mockResolvedValue({
        id: 'x',
        streakType: 'daily',
        currentCount: 4,
        longestCount: 9,
        lastActivityDate: '2026-12-15',
        startedAt: 1,
        updatedAt: 2,
      }),
    );
    await h.controller.mount();
    await h.flush();
    expect(h.api.getStreak).toHaveBeenCalledWith('daily');
    expect(h.controller.getSnapshot().streakCount).toBe(4);

    const failing = harness((api) => api.getStreak.mockRejectedValue('Failed to acquire database lock'));
    await failing.controller.mount();
    await failing.flush();
    expect(failing.controller.getSnapshot().streakCount).toBe(0);
    expect(failing.logger.lines).toContain('[useBadges] Failed to load streaks: Failed to acquire database lock');
  });

  it('refreshes the streak-at-risk flag every 300 seconds; an error counts as false', async () => {
    const h = harness((api) => api.checkStreakAtRisk.mockResolvedValue(true));
    await h.controller.mount();
    await h.flush();
    const atMount = h.api.checkStreakAtRisk.mock.calls.length;
    h.api.checkStreakAtRisk.mockRejectedValue('Failed to acquire database lock');
    await h.seconds(299);
    expect(h.api.checkStreakAtRisk.mock.calls.length).toBe(atMount);
    await h.seconds(1);
    expect(h.api.checkStreakAtRisk.mock.calls.length).toBe(atMount + 1);
    expect(h.controller.getSnapshot().streakAtRisk).toBe(false);
    expect(h.logger.lines).toContain('[useBadges] Streak check failed: Failed to acquire database lock');
  });

  it('shows permission setup only when not granted, outside loading and recovery, until completed or skipped', async () => {
    const denied = { platform: 'macos', allGranted: false, permissions: [], instructions: 'x' };
    const h = harness((api) => api.checkPermissions.mockResolvedValue(denied));
    await h.controller.mount();
    await h.flush();
    expect(h.controller.getSnapshot().permissionSetupShown).toBe(true);
    expect(h.sizes()).toContain('440x420');
    h.controller.skipPermissionSetup();
    await h.flush();
    expect(h.controller.getSnapshot().permissionSetupShown).toBe(false);
    expect(h.lastSize()).toBe('320x80');

    const inRecovery = harness((api) => {
      api.checkPermissions.mockResolvedValue(denied);
      api.getRecoveryData.mockResolvedValue(SNAPSHOT);
    });
    await inRecovery.controller.mount();
    await inRecovery.flush();
    expect(inRecovery.controller.getSnapshot().permissionSetupShown).toBe(false);

    const granted = harness();
    await granted.controller.mount();
    await granted.flush();
    expect(granted.controller.getSnapshot().permissions.setupCompleted).toBe(true);
  });

  it('discarding a snapshot clears it and runs the start-up again; a failed clear keeps the prompt', async () => {
    const h = harness((api) => api.getRecoveryData.mockResolvedValueOnce(SNAPSHOT));
    await h.controller.mount();
    await h.flush();
    h.api.clearRecoveryData.mockRejectedValueOnce('Failed to clear recovery data: busy');
    await h.controller.discardRecovery();
    expect(h.controller.getSnapshot().screen).toBe('recovery');
    await h.controller.discardRecovery();
    await h.flush();
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'idle', recoveryData: null, calibration: CALIBRATION });
  });

  it('closes the calibration at once; a failed save takes it back and says so, and it can be taken again', async () => {
    const h = harness((api) => api.loadCalibration.mockResolvedValue(null));
    await h.controller.mount();
    await h.flush();
    let refuse!: (error: string) => void;
    h.api.saveCalibration.mockImplementationOnce(() => new Promise((_, reject) => (refuse = reject)));
    const done = h.controller.completeCalibration({ ...CALIBRATION, calibrationScore: 64 });
    // Closed while the save is still out.
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'idle', panel: null });
    refuse('Failed to save calibration: x');
    await done;
    expect(h.controller.getSnapshot()).toMatchObject({
      screen: 'not-calibrated',
      panel: null,
      calibration: null,
      storeFault: { kind: 'calibrationNotSaved', detail: 'Failed to save calibration: x' },
    });
    expect(h.logger.lines).toContain('Failed to save calibration: Failed to save calibration: x');
    h.controller.openCalibration();
    await h.controller.completeCalibration({ ...CALIBRATION, calibrationScore: 64 });
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'idle', panel: null });
    expect(h.controller.getSnapshot().bandwidth.current).toBe(64);
  });

  it('leaves the notice of a store fault the store reported itself in place of its own', async () => {
    const h = harness((api) => api.loadCalibration.mockResolvedValue(null));
    await h.controller.mount();
    await h.flush();
    const fault = { kind: 'diskFull' as const, detail: 'Failed to save calibration: database or disk is full' };
    h.api.saveCalibration.mockImplementationOnce(async () => {
      h.storeFault(fault);
      throw fault.detail;
    });
    await h.controller.completeCalibration(CALIBRATION);
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'not-calibrated', storeFault: fault });
  });

  it('shows a refused save until dismissed, with room under the bare bar, and again on the next refusal', async () => {
    const h = harness();
    await h.controller.mount();
    await h.flush();
    expect(h.lastSize()).toBe('320x80');
    const fault = { kind: 'diskFull' as const, detail: 'Failed to add parking lot item: database or disk is full' };
    h.storeFault(fault);
    await h.flush();
    expect(h.controller.getSnapshot().storeFault).toEqual(fault);
    expect(h.lastSize()).toBe('460x300');
    h.controller.dismissStoreFault();
    await h.flush();
    expect(h.controller.getSnapshot().storeFault).toBeNull();
    expect(h.lastSize()).toBe('320x80');
    h.storeFault(fault);
    await h.flush();
    expect(h.controller.getSnapshot().storeFault).toEqual(fault);
  });

  // The shell read the first screen's facts before the page loaded: the state starts in the
  // screen they decide, so the first frame is never the loading pill, and the page does not ask.
  it.each([
    { name: 'calibration found', recovery: null, calibration: CALIBRATION, screen: 'idle', panel: null, size: '320x80' },
    { name: 'no calibration', recovery: null, calibration: null, screen: 'not-calibrated', panel: 'calibration', size: '420x720' },
    { name: 'a recovery snapshot', recovery: SNAPSHOT, calibration: CALIBRATION, screen: 'recovery', panel: null, size: '520x580' },
  ])('with the shell’s facts and $name: $screen from the first render', async ({ recovery, calibration, screen, panel, size }) => {
    const startup = takeStartupFacts({ __quorvinStartup: { badgesInitialised: true, streakAtRisk: true, recovery, calibration } });
    expect(startup).not.toBeNull();
    // The store agrees with the facts when the bar's own refresh asks again.
    const h = harness((api) => api.checkStreakAtRisk.mockResolvedValue(true), { startup });
    expect(h.controller.getSnapshot().screen).toBe(screen);
    const mounting = h.controller.mount();
    expect(h.controller.getSnapshot().screen).toBe(screen);
    await mounting;
    await h.flush();
    const view = h.controller.getSnapshot();
    expect(view.screen).toBe(screen);
    expect(view.panel).toBe(panel);
    expect(view.streakAtRisk).toBe(true);
    expect(h.lastSize()).toBe(size);
    for (const call of ['initBadges', 'getRecoveryData', 'loadCalibration']) expect(h.calls).not.toContain(call);
    expect(h.logger.lines).toContain('[App] Badge system initialized');
  });

  it.each([
    ['nothing left by the shell', undefined],
    ['no streak answer', { recovery: null, calibration: null }],
    ['a calibration that is not an object', { streakAtRisk: false, recovery: null, calibration: 'yes' }],
    ['a list for a snapshot', { streakAtRisk: false, recovery: [], calibration: null }],
  ])('starts in the loading state and asks for itself with %s', async (_name, left) => {
    const startup = takeStartupFacts({ __quorvinStartup: left });
    expect(startup).toBeNull();
    const h = harness(undefined, { startup });
    expect(h.controller.getSnapshot().screen).toBe('loading');
    await h.controller.mount();
    await h.flush();
    expect(h.calls).toContain('loadCalibration');
  });
});
