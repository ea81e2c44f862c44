import { describe, expect, it } from 'vitest';
import type { StartSessionConfig } from './app_controller';
import { harness, SNAPSHOT, type Harness } from './testing/controller_harness';

const FLOW: StartSessionConfig = {
  mode: 'Flow',
  durationMinutes: 25,
  intention: 'Write the parser',
  whitelistedApps: ['Code'],
  whitelistedDomains: ['github.com'],
};

async function running(config: Partial<StartSessionConfig> = {}, configure?: Parameters<typeof harness>[0]): Promise<Harness> {
  const h = harness(configure);
  await h.controller.mount();
  await h.flush();
  h.controller.openPreSession();
  await h.controller.startSession({ ...FLOW, ...config });
  await h.flush();
  return h;
}

describe('starting a session', () => {
  it('subscribes the listeners before the monitor starts, with the new session id', async () => {
    const h = await running();
    const view = h.controller.getSnapshot();
    expect(view).toMatchObject({ screen: 'session', panel: null, offenseCount: 0, initialElapsedSeconds: 0 });
    const id = view.sessionId!;
    expect(h.api.startTelemetryMonitor).toHaveBeenCalledWith(id, ['Code'], ['github.com']);
    expect(h.logger.lines.indexOf('[Telemetry] ✅ Listeners set up')).toBeLessThan(
      h.logger.lines.indexOf(`[Telemetry] ✅ Monitor started for session: ${id}`),
    );
    expect(h.events.count('telemetry:app-switch')).toBe(1);
    expect(h.events.count('telemetry:session-start')).toBe(0);
    expect(h.api.saved[0]).toMatchObject({ sessionId: id, mode: 'Flow', plannedDurationMinutes: 25 });
    expect(h.api.setAlwaysOnTop).toHaveBeenCalledWith(true);
    expect(h.logger.lines).toContain('[Window] Always on top: enabled (session active)');
    expect(h.controller.telemetryStats.isActive).toBe(true);
  });

  it('stays where it was when the record cannot be saved', async () => {
    const h = await running({}, (api) => api.saveSession.mockRejectedValue('Failed to save session: disk full'));
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'idle', panel: 'preSession' });
    expect(h.logger.lines).toContain('Failed to start session: Failed to save session: disk full');
    expect(h.api.startTelemetryMonitor).not.toHaveBeenCalled();
  });

  it('goes on without telemetry when the monitor does not start', async () => {
    const h = await running({}, (api) => api.startTelemetryMonitor.mockRejectedValue('monitor unavailable'));
    expect(h.controller.getSnapshot().screen).toBe('session');
    expect(h.logger.lines).toContain('[Telemetry] Failed to start monitor: monitor unavailable');
  });
});

describe('telemetry during a session', () => {
  it('counts a switch twice, opens the delay gate in Flow mode and returns to work', async () => {
    const h = await running();
    h.events.emitTelemetry('app-switch', 'app_switch', 'Code');
    h.controller.toggleParkingLot();
    await h.flush();
    h.events.emitTelemetry('app-switch', 'app_switch', 'Netflix');
    h.events.emitTelemetry('non-whitelisted-app', 'non_whitelisted_app', 'Netflix');
    await h.flush();
    const view = h.controller.getSnapshot();
    expect(view.offenseCount).toBe(2);
    expect(view.panel).toBeNull();
    expect(view.delayGate).toEqual({
      isOpen: true, triggerName: 'Netflix', triggerApp: 'Netflix', category: 'entertainment',
      delaySeconds: 15, offenseNumber: 2, message: 'Second time. Is this worth it?',
    });
    expect(h.lastSize()).toBe('520x720');
    // -8.7 on the app switch, -10.1 on the non-whitelisted event (offense 2)
    expect(h.controller.engine.exact).toBeCloseTo(80 - 8.7 - 10.1, 6);
    expect(view.stats).toMatchObject({ offenseCount: 1, appSwitches: 1, nonWhitelistedSwitches: 1 });
    expect(h.controller.sessionManager.timelineBlocks.at(-1)?.state).toBe('distracted');
    expect(h.logger.lines).toContain('[DelayGate] Triggering for Netflix (15s)');
    expect(h.logger.lines).toContain('[Telemetry] 📌 Saved last whitelisted app: Code');

    await h.controller.returnFromDelayGate();
    await h.flush();
    expect(h.controller.getSnapshot().delayGate.isOpen).toBe(false);
    expect(h.lastSize()).toBe('320x80');
    expect(h.controller.engine.exact).toBeCloseTo(80 - 18.8 + 3, 6);
    expect(h.api.minimizeApp).toHaveBeenCalledWith('Netflix');
    expect(h.api.focusApp).toHaveBeenCalledWith('Code');
    expect(h.controller.getSnapshot().stats).toMatchObject({ interventionReturnedCount: 1, totalBonusPoints: 3 });
    expect(h.logger.lines).toContain('[DelayGate] ✅ Successfully switched to Code');
  });

  it('opens a block screen for a keyword domain in Legend mode and closes the tab on return', async () => {
    const h = await running({ mode: 'Legend' });
    h.events.emitTelemetry('tab-switch', 'tab_switch', 'Firefox', 'www.youtube.com');
    await h.flush();
    const block = h.controller.getSnapshot().blockScreen;
    expect(block).toMatchObject({
      isOpen: true, triggerName: 'www.youtube.com', triggerBrowser: 'Chrome', triggerApp: '',
      category: 'entertainment', offenseNumber: 1, message: 'www.youtube.com is blocked.', triggeredExtension: false,
    });
    expect(h.controller.getSnapshot().stats.domainVisits).toEqual({ 'www.youtube.com': 1 });
    await h.controller.acceptBlockScreen();
    expect(h.api.closeBrowserTab).toHaveBeenCalledWith('Chrome');
    expect(h.api.minimizeApp).not.toHaveBeenCalled();
    expect(h.api.focusApp).not.toHaveBeenCalled();
  });

  it('extends a Legend session once at the third offense however often the screen asks', async () => {
    const h = await running({ mode: 'Legend', whitelistedApps: [] });
    for (const domain of ['reddit.com', 'reddit.com', 'reddit.com']) {
      h.events.emitTelemetry('tab-switch', 'tab_switch', 'Chrome', domain, 'Chrome');
    }
    const block = h.controller.getSnapshot().blockScreen;
    expect(block).toMatchObject({ offenseNumber: 3, triggeredExtension: true, extensionMinutes: 5 });
    h.controller.applyBlockScreenExtension();
    h.controller.applyBlockScreenExtension();
    expect(h.controller.timer.extensionMinutes).toBe(5);
    expect(h.logger.lines).toContain('[BlockScreen] Extension triggered: +5 min (offense #3)');
    expect(h.logger.lines).toContain('[Legend] Session extended by 5 minutes');
  });

  it('only penalises in Zen mode, and a domain without a keyword opens no screen', async () => {
    const zen = await running({ mode: 'Zen' });
    zen.events.emitTelemetry('non-whitelisted-app', 'non_whitelisted_app', 'Steam');
    expect(zen.controller.getSnapshot().delayGate.isOpen).toBe(false);
    expect(zen.controller.engine.exact).toBe(72);
    const flow = await running();
    flow.events.emitTelemetry('tab-switch', 'tab_switch', 'Chrome', 'x.com', 'Chrome');
    expect(flow.controller.getSnapshot().delayGate.isOpen).toBe(false);
    expect(flow.controller.engine.exact).toBe(72.5);
  });

  it.each([
    ['null payload', null],
    ['not an object', 'hello'],
    ['no appInfo', { eventType: 'app_switch' }],
    ['appInfo null', { eventType: 'app_switch', appInfo: null }],
    ['appName missing', { eventType: 'app_switch', appInfo: { bundleId: 'x' } }],
    ['appName a number', { eventType: 'app_switch', appInfo: { appName: 42 } }],
    ['browserTab without domain', { eventType: 'tab_switch', browserTab: { browser: 'Chrome' } }],
    ['unknown type', { eventType: 'warp_drive', appInfo: { appName: 'Code' } }],
  ])('ignores a payload with %s', async (_name, payload) => {
    const h = await running();
    for (const name of ['app-switch', 'non-whitelisted-app', 'tab-switch', 'non-whitelisted-domain', 'event']) {
      expect(() => h.events.emit(`telemetry:${name}`, payload)).not.toThrow();
    }
    expect(h.controller.getSnapshot().offenseCount).toBe(0);
    expect(h.controller.engine.exact).toBe(80);
  });

  it('handles a huge application name like any other', async () => {
    const h = await running();
    const name = `${'a'.repeat(100_000)} netflix`;
    h.events.emitTelemetry('non-whitelisted-app', 'non_whitelisted_app', name);
    expect(h.controller.getSnapshot().delayGate).toMatchObject({ isOpen: true, triggerName: name, category: 'entertainment' });
  });

  it('gives the quick-return bonus without counting it', async () => {
    const h = await running();
    h.events.emitTelemetry('non-whitelisted-app', 'non_whitelisted_app', 'Slack');
    h.events.emitTelemetry('return-to-whitelisted', 'return_to_whitelisted', 'Code');
    expect(h.controller.engine.exact).toBeCloseTo(80 - 2.5 + 2, 9);
    expect(h.controller.getSnapshot()).toMatchObject({ lastWhitelistedApp: 'Code' });
    expect(h.controller.getSnapshot().stats.totalBonusPoints).toBe(0);
  });
});

describe('pause, resume and the clock', () => {
  it('keeps to the wall clock when its one-second firings come late', async () => {
    const h = await running();
    // A starved page: every firing comes 100 ms late and the next is counted from there.
    for (let i = 0; i < 600; i++) {
      h.time.stall(1100);
      h.time.advance(0);
    }
    await h.flush();
    expect(h.controller.getSnapshot().timer.elapsedSeconds).toBe(660);
    // The seconds made up move the score exactly as seconds on time do.
    const onTime = await running();
    await onTime.seconds(660);
    expect(h.controller.engine.exact).toBe(onTime.controller.engine.exact);
    await h.seconds(5);
    expect(h.controller.getSnapshot().timer.elapsedSeconds).toBe(665);
  });

  it('counts a gap of more than a minute (a suspended machine) as one second and goes on from there', async () => {
    const h = await running();
    await h.seconds(10);
    h.time.stall(3_600_000);
    h.time.advance(0);
    await h.flush();
    expect(h.controller.getSnapshot().timer.elapsedSeconds).toBe(11);
    await h.seconds(3);
    expect(h.controller.getSnapshot().timer.elapsedSeconds).toBe(14);
  });

  it('makes up a stall of a few seconds at once, and stops counting when the time is up', async () => {
    const h = await running({ durationMinutes: 1 });
    await h.seconds(50);
    h.time.stall(20_000);
    h.time.advance(0);
    await h.flush();
    const view = h.controller.getSnapshot();
    expect(view.timer.elapsedSeconds).toBe(60);
    expect(view.screen).not.toBe('session');
    expect(h.logger.lines).toContain('[Timer] Recovery data saved at 60 seconds');
  });

  it('pauses into the reset panel with a snapshot, and resumes with a working block', async () => {
    const h = await running();
    await h.seconds(65);
    h.controller.pause();
    await h.flush();
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'paused', panel: 'reset' });
    expect(h.lastSize()).toBe('520x520');
    expect(h.api.saveRecoveryData).toHaveBeenLastCalledWith(expect.objectContaining({ elapsedSeconds: 65, bandwidthAtPause: 80 }));
    h.controller.ritualStarted('breath');
    await h.seconds(130);
    expect(h.controller.getSnapshot().timer.elapsedSeconds).toBe(65);
    h.controller.ritualFinished({ ritualType: 'breath', plannedDuration: 120, actualDuration: 130, wasSkipped: false });
    h.controller.closeReset();
    await h.flush();
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'session', panel: null });
    expect(h.controller.sessionManager.timelineBlocks.map((b) => b.state)).toEqual(['working', 'reset', 'working']);
    expect(h.controller.getSnapshot().stats).toMatchObject({ resetRitualsCompleted: 1, resetBonusPoints: 4 });
    expect(h.logger.lines).toContain('[Reset] Awarded 4 points for 2 minutes');
    expect(h.controller.sessionManager.interventionEvents.map((e) => e.type)).toEqual(['reset-panel-opened', 'reset-breath']);
  });

  it.each([
    [45, 1, '[Reset] Awarded 1 point for 45s'],
    [20, 0, '[Reset] No points awarded - only 20s spent'],
  ])('rewards a ritual of %s seconds with %s points', async (seconds, points, line) => {
    const h = await running();
    h.controller.engine.applyTelemetryPenalty(-10, 'x');
    h.controller.ritualFinished({ ritualType: 'walk', plannedDuration: 300, actualDuration: seconds, wasSkipped: true });
    expect(h.controller.engine.exact).toBe(70 + points);
    expect(h.logger.lines).toContain(line);
  });

  it('pauses at time-up, and after a cancel and resume returns the prompt 300 s past the end', async () => {
    const h = await running({ durationMinutes: 1 });
    await h.seconds(60);
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'paused', endSessionPromptShown: true });
    expect(h.logger.lines).toContain('[App] Time is up! Pausing session and showing completion modal.');
    expect(h.lastSize()).toBe('560x680');
    h.controller.cancelEndSession();
    h.controller.resume();
    await h.flush();
    expect(h.lastSize()).toBe('320x80');
    await h.seconds(299);
    expect(h.controller.getSnapshot().endSessionPromptShown).toBe(false);
    await h.seconds(1);
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'paused', endSessionPromptShown: true });
    expect(h.logger.lines).toContain('[App] Session is 5 minutes overtime!');
  });

  it('celebrates flow after 12 minutes, extends the clock by 5 minutes and hides the card after 8 s', async () => {
    const h = await running({ durationMinutes: 60 });
    await h.seconds(12 * 60);
    const view = h.controller.getSnapshot();
    expect(view.flowCelebrationShown).toBe(true);
    expect(view.timer.extensionMinutes).toBe(5);
    expect(view.stats.flowAchievedCount).toBe(1);
    expect(h.controller.sessionManager.currentTimelineState).toBe('flow');
    await h.seconds(7);
    expect(h.controller.getSnapshot().flowCelebrationShown).toBe(true);
    await h.seconds(1);
    expect(h.controller.getSnapshot().flowCelebrationShown).toBe(false);
  });

  it('shows the friction nudge when the drain crosses 60', async () => {
    const h = harness((api) => api.loadCalibration.mockResolvedValue({
      date: '2026-01-05', calibrationScore: 61, sleepHours: 6, sleepQuality: 5, emotionalResidue: 5,
      emotionalState: 'Tired', distractions: [], timestamp: 1,
    }));
    await h.controller.mount();
    await h.flush();
    await h.controller.startSession({ ...FLOW, durationMinutes: 60 });
    await h.seconds(239);
    expect(h.controller.getSnapshot().nudge.shown).toBe(false);
    await h.seconds(2);
    expect(h.controller.getSnapshot().nudge).toEqual({ shown: true, type: 'friction' });
    h.controller.nudgeAction();
    expect(h.controller.getSnapshot()).toMatchObject({ nudge: { shown: false }, panel: 'reset' });
  });
});

describe('resuming an interrupted session', () => {
  async function recovered(configure?: Parameters<typeof harness>[0]) {
    const h = harness((api) => {
      api.getRecoveryData.mockResolvedValue(SNAPSHOT);
      configure?.(api);
    });
    await h.controller.mount();
    await h.flush();
    h.api.getRecoveryData.mockResolvedValue(null);
    await h.controller.continueRecovery();
    await h.flush();
    return h;
  }

  it('starts a new session that continues the old clock and bandwidth and only penalises', async () => {
    const h = await recovered();
    const view = h.controller.getSnapshot();
    expect(view).toMatchObject({ screen: 'session', recoveryData: null, initialElapsedSeconds: 1230 });
    expect(view.sessionId).not.toBe('old-session');
    expect(view.timer.elapsedSeconds).toBe(1230);
    expect(view.bandwidth.current).toBe(55);
    expect(h.api.clearRecoveryData).toHaveBeenCalled();
    expect(h.api.startTelemetryMonitor).toHaveBeenCalledWith(view.sessionId, ['Code'], ['github.com']);
    expect(h.logger.lines).toContain('[Recovery] ✅ Session resumed from 20 minutes');
    expect(h.events.count('telemetry:non-whitelisted-app')).toBe(0);
    h.events.emitTelemetry('app-switch', 'app_switch', 'Netflix');
    h.events.emitTelemetry('app-switch', 'app_switch', 'Slack');
    expect(h.controller.getSnapshot().offenseCount).toBe(1);
    expect(h.controller.getSnapshot().delayGate.isOpen).toBe(false);
    expect(h.controller.engine.exact).toBeCloseTo(55 - 8.7, 6);
    await h.seconds(30);
    expect(h.api.saveRecoveryData).toHaveBeenLastCalledWith(
      expect.objectContaining({ sessionId: view.sessionId, elapsedSeconds: 1260, plannedDurationMinutes: 50 }),
    );
  });

  // The new session's record already exists once the snapshot is to be cleared, so a
  // failed clear must not strand the user on the prompt with a second record behind it.
  it('carries on to the session when the snapshot cannot be cleared', async () => {
    const h = await recovered((api) => api.clearRecoveryData.mockRejectedValue('Failed to clear recovery data: busy'));
    const view = h.controller.getSnapshot();
    expect(view).toMatchObject({ screen: 'session', recoveryData: null });
    expect(h.logger.lines).toContain('[Recovery] Failed to clear recovery data: Failed to clear recovery data: busy');
    expect(h.api.startTelemetryMonitor).toHaveBeenCalledWith(view.sessionId, ['Code'], ['github.com']);
    expect(h.api.saveSession).toHaveBeenCalledTimes(1);
  });

  it('keeps the prompt when the new session cannot be saved', async () => {
    const h = await recovered((api) => api.saveSession.mockRejectedValue('Failed to save session: x'));
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'recovery', recoveryData: SNAPSHOT });
    expect(h.api.clearRecoveryData).not.toHaveBeenCalled();
  });
});

describe('double starts', () => {
  it('starts one session when start is reported twice at once', async () => {
    const h = harness();
    await h.controller.mount();
    await h.flush();
    await Promise.all([h.controller.startSession(FLOW), h.controller.startSession(FLOW)]);
    expect(h.api.generateUuid).toHaveBeenCalledTimes(1);
    expect(h.api.startTelemetryMonitor).toHaveBeenCalledTimes(1);
  });
});

describe('what lives as long as its session', () => {
  it('extends the next Legend session at offense 3 after one ended with its block screen open', async () => {
    const h = harness();
    await h.controller.mount();
    await h.flush();
    const legend: StartSessionConfig = { ...FLOW, mode: 'Legend', whitelistedDomains: [] };
    for (const round of ['first', 'second']) {
      h.controller.openPreSession();
      await h.controller.startSession(legend);
      await h.flush();
      h.events.emitTelemetry('app-switch', 'app_switch', 'Steam');
      h.events.emitTelemetry('non-whitelisted-app', 'non_whitelisted_app', 'Steam');
      h.events.emitTelemetry('non-whitelisted-app', 'non_whitelisted_app', 'Steam');
      await h.flush();
      expect(h.controller.getSnapshot().blockScreen, round).toMatchObject({ isOpen: true, offenseNumber: 3, triggeredExtension: true });
      h.controller.applyBlockScreenExtension();
      expect(h.controller.getSnapshot().timer.timeRemaining, round).toBe(30 * 60);
      // The session ends under the wall.
      h.controller.stop();
      await h.controller.quickExit();
      await h.flush();
      expect(h.controller.getSnapshot().screen).toBe('idle');
    }
  });
});

describe('the recovery snapshot', () => {
  const snapshots = (h: Harness) => h.api.saveRecoveryData.mock.calls.map(([data]) => `${data.sessionId}@${data.elapsedSeconds}`);

  it('is written as soon as a session starts, then every 30 seconds', async () => {
    const h = await running();
    const id = h.controller.getSnapshot().sessionId!;
    expect(snapshots(h)).toEqual([`${id}@0`]);
    await h.seconds(29);
    expect(snapshots(h)).toEqual([`${id}@0`]);
    await h.seconds(1);
    expect(snapshots(h)).toEqual([`${id}@0`, `${id}@30`]);
  });

  it('is written as soon as a session resumes, after the old one is cleared', async () => {
    const h = harness((api) => api.getRecoveryData.mockResolvedValue(SNAPSHOT));
    await h.controller.mount();
    await h.flush();
    await h.controller.continueRecovery();
    await h.flush();
    const id = h.controller.getSnapshot().sessionId!;
    expect(h.calls.filter((c) => c === 'clearRecoveryData' || c === 'saveRecoveryData')).toEqual(['clearRecoveryData', 'saveRecoveryData']);
    expect(snapshots(h)).toEqual([`${id}@1230`]);
    expect(h.api.saveRecoveryData.mock.calls[0][0]).toMatchObject({ plannedDurationMinutes: 50, bandwidthAtPause: 55, whitelistedApps: ['Code'] });
    await h.seconds(30);
    expect(snapshots(h)).toEqual([`${id}@1230`, `${id}@1260`]);
  });
});
