import { describe, expect, it } from 'vitest';
import type { StartSessionConfig } from './app_controller';
import { harness, type Harness } from './testing/controller_harness';

const FLOW: StartSessionConfig = {
  mode: 'Flow',
  durationMinutes: 40,
  intention: '',
  whitelistedApps: ['Code'],
  whitelistedDomains: [],
};

async function afterMinutes(minutes: number, configure?: Parameters<typeof harness>[0]): Promise<Harness> {
  const h = harness(configure);
  await h.controller.mount();
  await h.flush();
  await h.controller.startSession(FLOW);
  await h.flush();
  h.events.emitTelemetry('non-whitelisted-app', 'non_whitelisted_app', 'Twitter');
  await h.controller.returnFromDelayGate();
  await h.seconds(minutes * 60);
  h.controller.stop();
  await h.flush();
  return h;
}

describe('ending a session', () => {
  it('stops telemetry, stores counters and record, evaluates badges and opens the summary', async () => {
    const h = await afterMinutes(32, (api) =>
      api.evaluateBadgesForSession.mockResolvedValue({
        unlocked: [
          { id: '', badgeId: 'first_session', unlockedAt: 1, sessionId: null, metadata: null },
          { id: '', badgeId: 'retired_badge', unlockedAt: 1, sessionId: null, metadata: null },
        ],
        progressUpdates: [],
        streakUpdates: [{ id: 'd', streakType: 'daily', currentCount: 1, longestCount: 1, lastActivityDate: null, startedAt: null, updatedAt: 1 }],
      }),
    );
    expect(h.controller.getSnapshot().endSessionPromptShown).toBe(true);
    const id = h.controller.getSnapshot().sessionId!;
    await h.controller.endSession('mission_complete', 'Shipped');
    await h.flush();
    const order = (['stopTelemetryMonitor', 'saveTelemetryStats', 'clearRecoveryData', 'evaluateBadgesForSession'] as const).map(
      (name) => h.api[name].mock.invocationCallOrder.at(-1)!,
    );
    const finalSave = h.api.saveSession.mock.invocationCallOrder.at(-1)!;
    expect([order[0], order[1], finalSave, order[2], order[3]]).toEqual([...[order[0], order[1], finalSave, order[2], order[3]]].sort((a, b) => a - b));
    expect(h.events.count()).toBe(0);
    expect(h.api.saved.at(-1)).toMatchObject({
      sessionId: id, actualDurationMinutes: 32, victoryLevel: 'Good', endReason: 'mission_complete', endSubReason: 'Shipped',
      distractionAttempts: 1, interventionsUsed: 1,
    });
    expect(h.api.saveTelemetryStats).toHaveBeenCalledWith(id, expect.objectContaining({ appSwitches: 1, nonWhitelistedSwitches: 1 }));
    expect(h.api.evaluateBadgesForSession).toHaveBeenCalledWith({
      sessionId: id, mode: 'Flow', durationMinutes: 32, finalBandwidth: h.controller.getSnapshot().bandwidth.current,
      distractionCount: 1, delayGatesShown: 1, delayGatesReturned: 1, blocksShown: 1, extensionsSurvived: 0,
      totalPenalties: 5, totalBonuses: 3, completed: true, quitEarly: false,
    });
    const view = h.controller.getSnapshot();
    expect(view).toMatchObject({ screen: 'post-session', panel: 'postSessionSummary' });
    expect(view.badgeQueue.map((b) => b.id)).toEqual(['first_session']);
    expect(view.panelHiddenByBadges).toBe(true);
    expect(h.logger.lines).toContain('[Badges] Getting definition for retired_badge: NOT FOUND');
    expect(h.logger.lines).toContain('[Badges] Session end reason: mission_complete | Completed: true | QuitEarly: false');
    // The summary waits behind the notification.
    expect(h.lastSize()).toBe('440x280');
    h.controller.closeAllBadgeNotifications();
    await h.flush();
    expect(h.lastSize()).toBe('640x850');
    expect(h.controller.getSnapshot().panelHiddenByBadges).toBe(false);
    expect(view.stats.offenseCount).toBe(1); // kept for the summary
  });

  it.each([
    ['stopTelemetryMonitor', '[Telemetry] Failed to stop monitor: x'],
    ['saveTelemetryStats', '[Telemetry] Failed to save stats: x'],
    ['evaluateBadgesForSession', '[Badges] Evaluation failed: x'],
  ] as const)('still reaches the summary when %s fails', async (command, line) => {
    const h = await afterMinutes(5, (api) => api[command].mockRejectedValue('x'));
    await h.controller.endSession('stopping_early');
    expect(h.logger.lines).toContain(line);
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'post-session', panel: 'postSessionSummary' });
    expect(h.events.count()).toBe(0);
  });

  it('stays in the session when the finished record cannot be stored', async () => {
    const h = await afterMinutes(5);
    h.api.saveSession.mockRejectedValue('Failed to save session: disk full');
    await h.controller.endSession('pulled_away');
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'session', endSessionPromptShown: false });
    expect(h.api.evaluateBadgesForSession).not.toHaveBeenCalled();
  });

  it('ends with Missed for pulled_away and ignores events that arrive afterwards', async () => {
    const h = await afterMinutes(45);
    await h.controller.endSession('pulled_away', null);
    expect(h.api.saved.at(-1)?.victoryLevel).toBe('Missed');
    const before = h.controller.getSnapshot();
    h.events.emitTelemetry('non-whitelisted-app', 'non_whitelisted_app', 'Steam');
    expect(h.controller.getSnapshot()).toBe(before);
  });

  it('runs the pipeline once when the end is confirmed twice', async () => {
    const h = await afterMinutes(5);
    await Promise.all([h.controller.endSession('mission_complete'), h.controller.endSession('mission_complete')]);
    expect(h.api.stopTelemetryMonitor).toHaveBeenCalledTimes(1);
    expect(h.api.evaluateBadgesForSession).toHaveBeenCalledTimes(1);
  });

  it('quick exit stores the session as stopping early and skips counters and badges', async () => {
    const h = await afterMinutes(3);
    await h.controller.quickExit();
    await h.flush();
    expect(h.api.saved.at(-1)).toMatchObject({ endReason: 'stopping_early', endSubReason: 'Quick exit' });
    expect(h.api.saveTelemetryStats).not.toHaveBeenCalled();
    expect(h.api.evaluateBadgesForSession).not.toHaveBeenCalled();
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'idle', panel: null });
    expect(h.logger.lines).toContain('[Telemetry] Monitor stopped (quick exit)');
    expect(h.lastSize()).toBe('320x80');
  });

  it('reaches the summary without a record when no session runs', async () => {
    const h = harness();
    await h.controller.mount();
    await h.flush();
    await h.controller.endSession('mission_complete');
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'post-session', panel: 'postSessionSummary' });
    expect(h.api.evaluateBadgesForSession).not.toHaveBeenCalled();
    expect(h.logger.lines).toContain('[TelemetryStats] Cannot save: no session ID');
  });
});

describe('history from the summary', () => {
  it('opens over the summary at its own size and closes back to the idle bar', async () => {
    const h = await afterMinutes(1);
    await h.controller.endSession('mission_complete');
    h.controller.openHistory();
    await h.flush();
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'post-session', panel: 'history' });
    expect(h.lastSize()).toBe('800x900');
    h.controller.closePanel();
    await h.flush();
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'idle', panel: null });
    expect(h.lastSize()).toBe('320x80');
  });
});

describe('capturing during a session', () => {
  it('ties an item added while the session runs to it, and leaves one added when idle alone', async () => {
    const h = await afterMinutes(1);
    const sessionId = h.controller.getSnapshot().sessionId;
    await h.controller.parkingLotItemAdded({ id: 'during' });
    expect(h.api.updateParkingLotItem).toHaveBeenCalledWith('during', { sessionId });
    await h.controller.quickExit();
    await h.controller.parkingLotItemAdded({ id: 'after' });
    expect(h.api.updateParkingLotItem).not.toHaveBeenCalledWith('after', expect.anything());
  });
});

describe('after the session', () => {
  const item = (sessionId: string | null) => ({
    id: 'p', text: 'call', timestamp: 1, status: 'OPEN' as const, itemStatus: 'new' as const,
    category: null, tags: [], action: null, sessionId, resolvedAt: null,
  });
  it.each([
    ['nothing waiting', () => [], { screen: 'idle', panel: null }],
    ['an item of another session', () => [item('other-session')], { screen: 'idle', panel: null }],
    ['an unattached item', () => [item(null)], { screen: 'idle', panel: null }],
    ['an item captured in this session', (id: string) => [item(id)], { screen: 'post-session', panel: 'parkingLotHarvest' }],
  ])('reflection completed with %s', async (_name, items, expected) => {
    let sessionId = '';
    const h = await afterMinutes(2, (api) => api.getActiveParkingLotItems.mockImplementation(async () => items(sessionId)));
    sessionId = h.controller.getSnapshot().sessionId ?? '';
    await h.controller.parkingLot.refresh();
    await h.controller.endSession('mission_complete');
    h.controller.continueToReflection();
    expect(h.controller.getSnapshot().panel).toBe('sessionReflection');
    h.controller.completeReflection({ sessionId: 'x' });
    expect(h.controller.getSnapshot()).toMatchObject(expected);
    if (expected.panel) {
      h.controller.closeHarvest();
      expect(h.controller.getSnapshot()).toMatchObject({ screen: 'idle', panel: null });
    }
  });

  it('closing the summary returns to idle; a new session can start from post-session', async () => {
    const h = await afterMinutes(2);
    await h.controller.endSession('mission_complete');
    h.controller.openPreSession();
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'post-session', panel: 'preSession' });
    h.controller.closePanel();
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'idle', panel: null });
  });
});

describe('interventions at the end', () => {
  it('closes an open delay gate when the session ends, before the summary opens', async () => {
    const h = harness();
    await h.controller.mount();
    await h.flush();
    await h.controller.startSession(FLOW);
    h.events.emitTelemetry('non-whitelisted-app', 'non_whitelisted_app', 'Netflix');
    expect(h.controller.getSnapshot().delayGate.isOpen).toBe(true);
    h.controller.stop();
    await h.controller.endSession('stopping_early');
    await h.flush();
    expect(h.controller.getSnapshot().delayGate.isOpen).toBe(false);
    expect(h.lastSize()).toBe('640x850');
  });
});
