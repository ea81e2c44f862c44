import { startupState } from './startup_facts';
import { panelSize, type PanelKey } from '../api/panel_sizes';
import { ParkingLotCache, type ParkingLotEntry } from '../parking-lot/parking_lot_cache';
import { bonusFor } from '../scoring/penalties';
import { BandwidthEngine, DEFAULT_STARTING_BANDWIDTH } from '../scoring/bandwidth_engine';
import type { BlockScreenOpening, DelayGateOpening, SessionEventContext } from '../scoring/session_handlers';
import { TelemetryStats } from '../scoring/telemetry_stats';
import { TelemetrySubscriber, type TelemetryHandlers } from '../scoring/telemetry_subscription';
import type { SessionMode } from '../scoring/types';
import {
  barMode,
  CLOSED_BLOCK_SCREEN,
  CLOSED_DELAY_GATE,
  initialControllerState,
  isPermissionSetupShown,
  isRecoveryPromptShown,
  type ControllerState,
} from './controller_state';
import type { ControllerApi, ControllerDeps, ControllerView } from './controller_types';
import type { Clock, Logger, Scheduler, TimerHandle, Unsubscribe } from '../ports';
import { startSecondTicker, type StopTicker } from '../ports/second_ticker';
import type { BadgeDefinitionLike } from './records';
import { SessionManager } from './session_manager';
import { SessionTimer } from './session_timer';
import { windowSizeFor } from './window_sizing';

/**
 * The controller's plumbing: its state and companions, grouped changes with one sizing
 * decision and one render each, the one-second session loop and the telemetry wiring.
 * What happens on each user action lives in the subclasses.
 */
export abstract class ControllerBase<Badge extends BadgeDefinitionLike = BadgeDefinitionLike> {
  readonly sessionManager: SessionManager;
  readonly timer: SessionTimer;
  readonly engine: BandwidthEngine;
  readonly telemetryStats: TelemetryStats;
  readonly parkingLot: ParkingLotCache;

  protected state: ControllerState<Badge> = initialControllerState<Badge>();
  protected nextSessionItems: readonly ParkingLotEntry[] = [];
  protected readonly api: ControllerApi;
  protected readonly logger: Logger;
  protected readonly clock: Clock;
  protected readonly scheduler: Scheduler;
  protected readonly subscriber: TelemetrySubscriber;
  private listeners = new Set<() => void>();
  private view: ControllerView<Badge> | null = null;
  private depth = 0;
  private committed: ControllerState<Badge> | null = null;
  private companionsDirty = false;
  protected unsubscribeTelemetry: Unsubscribe | null = null;
  protected sessionLoop: StopTicker | null = null;
  protected streakLoop: TimerHandle | null = null;
  protected celebrationTimeout: TimerHandle | null = null;
  private resizeChain: Promise<unknown> = Promise.resolve();
  private lastSize: string | null = null;
  protected mounted = false;
  protected ending = false;
  /** The offense whose block screen extended the clock, and the session it belongs to. */
  protected lastExtension: { sessionId: string; offense: number } | null = null;
  /** The session the clock runs for, adopted together with its initial elapsed seconds. */
  protected clockSessionId: string | null = null;

  constructor(protected readonly deps: ControllerDeps<Badge>) {
    this.api = deps.api;
    this.logger = deps.logger;
    this.clock = deps.clock;
    this.scheduler = deps.scheduler;
    this.sessionManager = new SessionManager(this.api, this.clock, this.logger);
    this.timer = new SessionTimer(this.api, this.logger, {
      onTimeUp: () => this.handleTimeUp(),
      onOvertime: () => this.handleOvertime(),
    });
    this.engine = new BandwidthEngine(this.clock, this.logger, {
      onFrictionTrigger: () => this.showNudge('friction'),
      onFocusSlippingTrigger: () => this.showNudge('focus-slipping'),
      onFlowAchieved: () => this.handleFlowAchieved(),
      onFlowLost: () => this.handleFlowLost(),
    });
    this.telemetryStats = new TelemetryStats(this.api, this.clock, this.logger);
    this.parkingLot = new ParkingLotCache(this.api, this.logger);
    this.subscriber = new TelemetrySubscriber(deps.listen, this.logger);
    this.engine.subscribe(() => this.companionChanged());
    this.telemetryStats.subscribe(() => this.companionChanged());
    this.parkingLot.subscribe(() => this.companionChanged());
    deps.onStoreFault?.((fault) => this.patch({ storeFault: fault }));
    // The first screen the shell's facts decide is the state from the start: never a loading frame.
    if (deps.startup) this.state = { ...this.state, ...startupState(deps.startup) };
  }

  // Reports of the companions, handled by the session layer.
  protected abstract handleTimeUp(): void;
  protected abstract handleOvertime(): void;
  protected abstract showNudge(type: 'friction' | 'focus-slipping'): void;
  protected abstract handleFlowAchieved(): void;
  protected abstract handleFlowLost(): void;

  // ---- store interface -------------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = (): ControllerView<Badge> => {
    if (!this.view) {
      const s = this.state;
      const session = this.sessionManager.currentSession;
      this.view = Object.freeze({
        ...s,
        barMode: barMode(s.screen),
        permissionSetupShown: isPermissionSetupShown(s),
        recoveryPromptShown: isRecoveryPromptShown(s),
        panelHiddenByBadges:
          (s.badgeQueue.length > 0 || s.sharingBadge !== null) &&
          (s.panel === 'postSessionSummary' || s.panel === 'sessionReflection' || s.panel === 'parkingLotHarvest'),
        calibrationHiddenByPermissionSetup: s.panel === 'calibration' && isPermissionSetupShown(s),
        startingBandwidth: this.startingBandwidth,
        bandwidth: this.engine.view(),
        timer: this.timer.view(),
        stats: this.telemetryStats.stats,
        sessionId: this.sessionManager.sessionId,
        sessionMode: session?.mode ?? 'Flow',
        currentSession: session,
        parkingLot: this.parkingLot.read(),
        nextSessionItems: this.nextSessionItems,
        delayGateBonus: bonusFor('delay_gate_returned', session?.mode ?? 'Flow').finalBonus,
      });
    }
    return this.view;
  };

  get startingBandwidth(): number {
    return this.state.calibration?.calibrationScore ?? DEFAULT_STARTING_BANDWIDTH;
  }

  // ---- telemetry wiring --------------------------------------------------------------

  protected eventContext(mode: SessionMode, apps: readonly string[], domains: readonly string[]): SessionEventContext {
    return {
      mode,
      whitelistedApps: apps,
      whitelistedDomains: domains,
      offenseCount: () => this.state.offenseCount,
      addOffense: () => {
        this.patch({ offenseCount: this.state.offenseCount + 1 });
        return this.state.offenseCount;
      },
      setLastWhitelistedApp: (name) => this.patch({ lastWhitelistedApp: name }),
      setLastWhitelistedTab: (browser, domain) => this.patch({ lastWhitelistedTab: { browser, domain } }),
      applyTelemetryPenalty: (points, label) => this.engine.applyTelemetryPenalty(points, label),
      applyTelemetryBonus: (points, label) => this.engine.applyTelemetryBonus(points, label),
      recordPenalty: (points, category, source) => this.telemetryStats.recordPenalty(points, category, source),
      recordAppSwitch: (name, whitelisted) => this.telemetryStats.recordAppSwitch(name, whitelisted),
      recordDomainVisit: (domain, whitelisted) => this.telemetryStats.recordDomainVisit(domain, whitelisted),
      recordDistraction: (type) => this.sessionManager.recordDistraction(type),
      recordIntervention: (type) => this.sessionManager.recordIntervention(type),
      addTimelineBlock: (state) => this.sessionManager.addTimelineBlock(state),
      openDelayGate: (gate: DelayGateOpening) => this.patch({ panel: null, delayGate: { isOpen: true, ...gate } }),
      openBlockScreen: (block: BlockScreenOpening) =>
        this.patch({
          panel: null,
          blockScreen: {
            isOpen: true,
            ...block,
            triggerApp: block.triggerApp ?? '',
            triggerBrowser: block.triggerBrowser ?? '',
          },
        }),
      now: () => this.clock.now(),
      logger: this.logger,
      platform: this.deps.platform,
    };
  }

  /** Each event is handled as one change: one resize decision, one render. */
  protected inTransactions(handlers: TelemetryHandlers): TelemetryHandlers {
    const wrapped: TelemetryHandlers = {};
    for (const [key, handler] of Object.entries(handlers) as Array<[keyof TelemetryHandlers, NonNullable<TelemetryHandlers[keyof TelemetryHandlers]>]>) {
      wrapped[key] = (payload) => this.transaction(() => handler(payload));
    }
    return wrapped;
  }

  /**
   * Hides the prompt, and with it any intervention or nudge still showing: they belong
   * to the session that is ending, and their actions would act on a finished record.
   */
  protected closingOverlays(): Partial<ControllerState<Badge>> {
    return {
      endSessionPromptShown: false,
      delayGate: CLOSED_DELAY_GATE,
      blockScreen: CLOSED_BLOCK_SCREEN,
      nudge: { ...this.state.nudge, shown: false },
    };
  }

  protected async stopTelemetry(stoppedLine: string): Promise<void> {
    this.telemetryStats.deactivate();
    // Listeners go first and regardless of the stop command: a monitor that cannot be
    // stopped must not keep penalising a session that has ended.
    this.unsubscribeTelemetry?.();
    this.unsubscribeTelemetry = null;
    try {
      await this.api.stopTelemetryMonitor();
      this.logger.log(stoppedLine);
    } catch (error) {
      this.logger.error('[Telemetry] Failed to stop monitor:', error);
    }
  }

  protected async focusLastWhitelisted(tag: string): Promise<void> {
    const app = this.state.lastWhitelistedApp;
    if (!app) return;
    this.logger.log(`${tag} 🎯 Focusing last whitelisted app: ${app}`);
    try {
      if (await this.api.focusApp(app)) this.logger.log(`${tag} ✅ Successfully switched to ${app}`);
    } catch (error) {
      this.logger.error(`${tag} Failed to focus app:`, error);
    }
  }


  // ---- state plumbing ----------------------------------------------------------------

  protected isRunning(): boolean {
    return this.state.screen === 'session' || this.state.screen === 'paused';
  }

  protected patch(change: Partial<ControllerState<Badge>>): void {
    this.transaction(() => {
      this.state = { ...this.state, ...change };
    });
  }

  /** Groups changes so that sizing, companions and renderers see only the end result. */
  protected transaction(body: () => void): void {
    if (this.depth === 0) this.committed = this.state;
    this.depth++;
    try {
      body();
    } finally {
      this.depth--;
    }
    if (this.depth === 0) {
      const before = this.committed;
      this.committed = null;
      this.commit(before);
    }
  }

  protected companionChanged(): void {
    if (this.depth > 0) {
      this.companionsDirty = true;
      return;
    }
    this.transaction(() => {
      this.companionsDirty = true;
    });
  }

  protected commit(before: ControllerState<Badge> | null): void {
    let prev = before;
    // Companions may report back while being fed (an engine reset entering flow, a
    // callback patching state); such changes are processed in a further round.
    for (let round = 0; round < 8; round++) {
      const next = this.state;
      const stateChanged = prev !== next;
      if (!stateChanged && !this.companionsDirty) break;
      this.companionsDirty = false;
      if (prev === null || prev.screen !== next.screen) this.screenChanged(prev?.screen ?? null, next.screen);
      this.syncCompanions();
      if (stateChanged) {
        const size = windowSizeFor(prev, next);
        if (size) this.resizeTo(size);
      }
      prev = next;
    }
    this.view = null;
    for (const listener of [...this.listeners]) listener();
  }

  protected screenChanged(before: string | null, screen: string): void {
    this.telemetryStats.setSessionActive(screen === 'session' || screen === 'paused');
    if (screen === 'session' || screen === 'paused') {
      this.api
        .setAlwaysOnTop(true)
        .then(() => this.logger.log('[Window] Always on top: enabled (session active)'))
        .catch((error) => this.logger.error('[Window] Failed to set always on top:', error));
    }
    if (screen === 'session' && before !== 'session') this.startSessionLoop();
    if (screen !== 'session') this.stopSessionLoop();
  }

  /** Feeds the engine and the clock the inputs they follow; both ignore unchanged values. */
  protected syncCompanions(): void {
    const s = this.state;
    const session = this.sessionManager.currentSession;
    // The engine may report back synchronously; those reports land in this commit.
    this.depth++;
    try {
      this.engine.setInputs({
        startingBandwidth: this.startingBandwidth,
        isActive: s.screen === 'session',
        isPaused: s.screen === 'paused',
        mode: session?.mode ?? 'Flow',
      });
      this.timer.setInputs({
        active: s.screen === 'session',
        paused: s.screen === 'paused',
        plannedMinutes: session?.plannedDurationMinutes ?? 0,
        sessionId: this.clockSessionId,
        sessionStart: session?.startedAt ?? null,
        mode: session?.mode ?? 'Flow',
        intention: session?.intention ?? null,
        bandwidth: this.engine.current,
        whitelistedApps: s.whitelistedApps,
        whitelistedDomains: s.whitelistedDomains,
        initialElapsedSeconds: s.initialElapsedSeconds,
      });
    } finally {
      this.depth--;
    }
  }

  /** Each firing counts the seconds the clock says have passed, however late it comes. */
  protected startSessionLoop(): void {
    if (this.sessionLoop !== null) return;
    this.sessionLoop = startSecondTicker(
      (due) => {
        for (let i = 0; i < due && this.sessionLoop !== null; i++) this.secondTick();
      },
      this.clock,
      this.scheduler,
    );
  }

  protected stopSessionLoop(): void {
    if (this.sessionLoop === null) return;
    this.sessionLoop();
    this.sessionLoop = null;
  }

  /** One second of a running session: the clock, the drain, the flow check, one render. */
  secondTick(): void {
    if (this.state.screen !== 'session' || this.ending) return;
    this.transaction(() => {
      this.timer.tick();
      this.companionsDirty = true;
      if (this.state.screen !== 'session') return;
      this.engine.tick();
      this.engine.flowTick();
    });
  }

  protected resizeTo(key: PanelKey, force = false): void {
    if (!force && this.lastSize === key) return;
    this.lastSize = key;
    const { width, height } = panelSize(key);
    this.queueResize(width, height);
  }

  protected resizeDirect(size: { width: number; height: number }): void {
    this.lastSize = null;
    this.queueResize(size.width, size.height);
  }

  // Resizes are chained so that the last one issued is also the last one applied.
  protected queueResize(width: number, height: number): void {
    this.resizeChain = this.resizeChain
      .then(() => this.api.resizeWindow(width, height))
      .catch((error) => this.logger.error('[Window] Failed to resize window:', error));
  }
}
