import type { QuorvinApi } from '../api/quorvin_api';
import { panelSize, type PanelKey } from '../api/panel_sizes';
import { ParkingLotCache, type ParkingLotEntry } from '../parking-lot/parking_lot_cache';
import { BandwidthEngine, DEFAULT_STARTING_BANDWIDTH, type BandwidthView } from '../scoring/bandwidth_engine';
import { bonusFor } from '../scoring/penalties';
import type { PlatformKind } from '../scoring/platform';
import {
  recoveryHandlers,
  sessionHandlers,
  type BlockScreenOpening,
  type DelayGateOpening,
  type SessionEventContext,
} from '../scoring/session_handlers';
import { TelemetryStats, type TelemetryCounters } from '../scoring/telemetry_stats';
import { TelemetrySubscriber, type TelemetryHandlers } from '../scoring/telemetry_subscription';
import type { SessionMode } from '../scoring/types';
import { buildBadgeStats, isCompleted, isQuitEarly } from './badge_stats';
import {
  barMode,
  CLOSED_BLOCK_SCREEN,
  CLOSED_DELAY_GATE,
  initialControllerState,
  isPermissionSetupShown,
  type BarMode,
  type ControllerState,
  type PanelName,
} from './controller_state';
import type { Clock, ListenFn, Logger, Scheduler, TimerHandle, Unsubscribe } from './ports';
import type {
  BadgeDefinitionLike,
  CalibrationData,
  EndReason,
  RecoveryData,
  SessionRecord,
} from './records';
import { SessionManager } from './session_manager';
import { SessionTimer, type TimerView } from './session_timer';
import { windowSizeFor } from './window_sizing';

/** The commands the controller and its companions use. */
export type ControllerApi = Pick<
  QuorvinApi,
  | 'saveCalibration'
  | 'loadCalibration'
  | 'saveSession'
  | 'generateUuid'
  | 'saveRecoveryData'
  | 'getRecoveryData'
  | 'clearRecoveryData'
  | 'resizeWindow'
  | 'setAlwaysOnTop'
  | 'startTelemetryMonitor'
  | 'stopTelemetryMonitor'
  | 'saveTelemetryStats'
  | 'focusApp'
  | 'minimizeApp'
  | 'closeBrowserTab'
  | 'initBadges'
  | 'checkStreakAtRisk'
  | 'evaluateBadgesForSession'
  | 'checkPermissions'
  | 'getActiveParkingLotItems'
  | 'getNextSessionItems'
  | 'addParkingLotItem'
  | 'updateParkingLotItem'
  | 'deleteParkingLotItem'
>;

export interface ControllerDeps<Badge extends BadgeDefinitionLike = BadgeDefinitionLike> {
  api: ControllerApi;
  /** The shell's own always-on-top operation, used once at mount; the command otherwise. */
  shell?: { setAlwaysOnTop(onTop: boolean): Promise<void> };
  listen: ListenFn;
  clock: Clock;
  scheduler: Scheduler;
  logger: Logger;
  /** The page's badge catalogue; unlocked ids without an entry are dropped. */
  findBadge?: (id: string) => Badge | undefined;
  /** Called after a badge evaluation so the badge collection can reload. */
  onBadgesEvaluated?: () => void;
  platform?: PlatformKind;
}

/** What the setup screen reports when the user starts a session. */
export interface StartSessionConfig {
  mode: SessionMode;
  durationMinutes: number;
  intention?: string | null;
  whitelistedApps: readonly string[];
  whitelistedDomains: readonly string[];
  sessionType?: string;
  parkingLotItemIds?: readonly string[];
}

export interface RitualReport {
  ritualType: string;
  plannedDuration: number;
  actualDuration: number;
  wasSkipped: boolean;
}

/** The immutable snapshot renderers read. */
export interface ControllerView<Badge extends BadgeDefinitionLike = BadgeDefinitionLike> extends ControllerState<Badge> {
  barMode: BarMode;
  permissionSetupShown: boolean;
  /** The post-session panels wait while a badge notification or the share modal shows. */
  panelHiddenByBadges: boolean;
  /** The calibration panel is not drawn under the permission setup. */
  calibrationHiddenByPermissionSetup: boolean;
  startingBandwidth: number;
  bandwidth: BandwidthView;
  timer: TimerView;
  stats: Readonly<TelemetryCounters>;
  sessionId: string | null;
  sessionMode: SessionMode;
  currentSession: SessionRecord | null;
  parkingLot: readonly ParkingLotEntry[];
  nextSessionItems: readonly ParkingLotEntry[];
}

const SECOND = 1000;
const STREAK_REFRESH_MS = 300_000;
const FLOW_CELEBRATION_MS = 8_000;
const FLOW_EXTENSION_MINUTES = 5;
const DEV_PANEL_OPEN = { width: 650, height: 700 };
const DEV_PANEL_CLOSED = { width: 320, height: 80 };
const TEST_BADGE_SIZE = { width: 440, height: 280 };

/**
 * The root of the page's behaviour: screen state, panels, overlays, sessions and their
 * companions. Framework-free; renderers subscribe and call its actions.
 */
export class AppController<Badge extends BadgeDefinitionLike = BadgeDefinitionLike> {
  readonly sessionManager: SessionManager;
  readonly timer: SessionTimer;
  readonly engine: BandwidthEngine;
  readonly telemetryStats: TelemetryStats;
  readonly parkingLot: ParkingLotCache;

  private state: ControllerState<Badge> = initialControllerState<Badge>();
  private nextSessionItems: readonly ParkingLotEntry[] = [];
  private readonly api: ControllerApi;
  private readonly logger: Logger;
  private readonly clock: Clock;
  private readonly scheduler: Scheduler;
  private readonly subscriber: TelemetrySubscriber;
  private listeners = new Set<() => void>();
  private view: ControllerView<Badge> | null = null;
  private depth = 0;
  private committed: ControllerState<Badge> | null = null;
  private companionsDirty = false;
  private unsubscribeTelemetry: Unsubscribe | null = null;
  private sessionLoop: TimerHandle | null = null;
  private streakLoop: TimerHandle | null = null;
  private celebrationTimeout: TimerHandle | null = null;
  private resizeChain: Promise<unknown> = Promise.resolve();
  private lastSize: string | null = null;
  private mounted = false;
  private ending = false;
  private lastExtendedOffense: number | null = null;
  /** The session the clock runs for, adopted together with its initial elapsed seconds. */
  private clockSessionId: string | null = null;

  constructor(private readonly deps: ControllerDeps<Badge>) {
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
  }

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
      });
    }
    return this.view;
  };

  get startingBandwidth(): number {
    return this.state.calibration?.calibrationScore ?? DEFAULT_STARTING_BANDWIDTH;
  }

  // ---- start-up ----------------------------------------------------------------------

  /** Runs once when the page mounts: window pinning, timers, permission check, start-up. */
  async mount(): Promise<void> {
    if (this.mounted) return;
    this.mounted = true;
    this.commit(null);
    const pin = this.deps.shell ? this.deps.shell.setAlwaysOnTop(true) : this.api.setAlwaysOnTop(true);
    void Promise.resolve(pin).catch((error) => this.logger.error('[Window] Failed to set always on top:', error));
    void this.refreshStreakAtRisk();
    this.streakLoop = this.scheduler.setInterval(() => void this.refreshStreakAtRisk(), STREAK_REFRESH_MS);
    void this.checkPermissions();
    void this.parkingLotChanged();
    await this.runStartup();
  }

  /** Stops every timer and listener; the page is going away. */
  unmount(): void {
    this.mounted = false;
    this.stopSessionLoop();
    if (this.streakLoop !== null) this.scheduler.clearInterval(this.streakLoop);
    if (this.celebrationTimeout !== null) this.scheduler.clearTimeout(this.celebrationTimeout);
    this.streakLoop = null;
    this.celebrationTimeout = null;
    this.unsubscribeTelemetry?.();
    this.unsubscribeTelemetry = null;
  }

  private async runStartup(): Promise<void> {
    this.patch({ screen: 'loading' });
    try {
      await this.api.initBadges();
      this.logger.log('[App] Badge system initialized');
      if (await this.api.checkStreakAtRisk()) {
        this.logger.log('[App] Daily streak is at risk! Complete a session today.');
        this.patch({ streakAtRisk: true });
      }
    } catch (error) {
      this.logger.error('[App] Failed to initialize badges:', error);
    }
    try {
      const snapshot = await this.api.getRecoveryData();
      if (snapshot) {
        this.patch({ recoveryData: snapshot, screen: 'recovery' });
        return;
      }
      const calibration = await this.api.loadCalibration();
      if (calibration) this.patch({ calibration, screen: 'idle' });
      else this.patch({ screen: 'not-calibrated', panel: 'calibration' });
    } catch (error) {
      this.logger.error('Failed to initialize:', error);
      this.patch({ screen: 'not-calibrated', panel: 'calibration' });
    }
  }

  private async refreshStreakAtRisk(): Promise<void> {
    let atRisk = false;
    try {
      atRisk = (await this.api.checkStreakAtRisk()) === true;
    } catch (error) {
      this.logger.error('[useBadges] Streak check failed:', error);
    }
    this.patch({ streakAtRisk: atRisk });
  }

  private async checkPermissions(): Promise<void> {
    try {
      const result = await this.api.checkPermissions();
      const allGranted = result?.allGranted === true;
      this.patch({
        permissions: {
          ...this.state.permissions,
          checked: true,
          allGranted,
          state: result ?? null,
          setupCompleted: this.state.permissions.setupCompleted || allGranted,
        },
      });
    } catch (error) {
      // Without an answer the setup screen stays away rather than blocking the user.
      this.logger.error('[Permissions] Failed to check permissions:', error);
    }
  }

  // ---- bar ---------------------------------------------------------------------------

  openPreSession(): void {
    if (this.state.screen === 'not-calibrated' || this.isRunning()) return;
    this.patch({ panel: 'preSession' });
  }

  pause(): void {
    if (this.state.screen !== 'session') return;
    this.transaction(() => {
      this.sessionManager.pauseSession();
      this.patch({ screen: 'paused' });
      this.sessionManager.recordIntervention('reset-panel-opened');
      this.patch({ panel: 'reset' });
    });
  }

  resume(): void {
    if (this.state.screen !== 'paused') return;
    this.transaction(() => {
      this.sessionManager.resumeSession();
      this.patch({ screen: 'session' });
      if (this.state.panel === 'reset') {
        this.patch({ panel: null });
        this.sessionManager.addTimelineBlock('working');
      }
    });
  }

  stop(): void {
    if (!this.isRunning()) return;
    this.patch({ endSessionPromptShown: true });
  }

  toggleParkingLot(): void {
    this.patch({ panel: this.state.panel === 'parkingLot' ? null : 'parkingLot' });
    if (this.state.panel === 'parkingLot') void this.parkingLot.refresh();
  }

  openCalibration(): void {
    this.patch({ panel: 'calibration' });
  }

  // ---- panels ------------------------------------------------------------------------

  async completeCalibration(calibration: CalibrationData): Promise<void> {
    try {
      await this.api.saveCalibration(calibration);
      this.patch({ calibration, panel: null, screen: 'idle' });
    } catch (error) {
      this.logger.error('Failed to save calibration:', error);
    }
  }

  /** The close control of calibration, setup, parking lot, summary and reflection. */
  closePanel(): void {
    this.patch(this.state.screen === 'post-session' ? { panel: null, screen: 'idle' } : { panel: null });
  }

  continueToReflection(): void {
    this.patch({ panel: 'sessionReflection' });
  }

  completeReflection(reflection: unknown): void {
    this.logger.log('Reflection saved:', reflection);
    if (this.parkingLot.read().length > 0) this.patch({ panel: 'parkingLotHarvest' });
    else this.patch({ panel: null, screen: 'idle' });
  }

  closeHarvest(): void {
    this.patch({ panel: null, screen: 'idle' });
  }

  /** The parking-lot panel changed something: refresh the cache and the next-session list. */
  async parkingLotChanged(): Promise<void> {
    await this.parkingLot.refresh();
    try {
      this.nextSessionItems = await this.parkingLot.nextSessionItems();
      this.companionChanged();
    } catch (error) {
      this.logger.error('Failed to load next-session items:', error);
    }
  }

  completePermissionSetup(): void {
    this.patch({ permissions: { ...this.state.permissions, setupCompleted: true } });
  }

  skipPermissionSetup(): void {
    this.patch({ permissions: { ...this.state.permissions, setupSkipped: true } });
  }

  // ---- sessions ----------------------------------------------------------------------

  async startSession(config: StartSessionConfig): Promise<void> {
    if (this.isRunning()) {
      this.logger.error('Failed to start session:', 'a session is already running');
      return;
    }
    const apps = [...config.whitelistedApps];
    const domains = [...config.whitelistedDomains];
    let id: string;
    try {
      id = await this.sessionManager.startSession({
        mode: config.mode,
        durationMinutes: config.durationMinutes,
        intention: config.intention ?? '',
        whitelistedApps: apps,
        whitelistedTabs: domains,
      });
      this.transaction(() => {
        this.clockSessionId = id;
        this.patch({
          panel: null,
          screen: 'session',
          whitelistedApps: apps,
          whitelistedDomains: domains,
          initialElapsedSeconds: 0,
          endSessionPromptShown: false,
        });
        this.engine.resetEngine();
        this.telemetryStats.resetStats();
      });
      this.logger.log('[App] Session started:', id);
      this.logger.log('[App] Whitelisted apps:', apps);
      this.logger.log('[App] Whitelisted tabs:', domains);
    } catch (error) {
      this.logger.error('Failed to start session:', error);
      return;
    }
    this.logger.log('[Telemetry] About to start monitor...');
    this.telemetryStats.activate();
    this.patch({ offenseCount: 0 });
    this.logger.log('[Telemetry] Setting up listeners first...');
    this.unsubscribeTelemetry = this.subscriber.subscribe(
      this.inTransactions(sessionHandlers(this.eventContext(config.mode, apps, domains))),
    );
    this.logger.log('[Telemetry] ✅ Listeners set up');
    try {
      this.logger.log('[Telemetry] 🚀 Starting native monitor...');
      await this.api.startTelemetryMonitor(id, apps, domains);
      this.logger.log('[Telemetry] ✅ Monitor started for session:', id);
    } catch (error) {
      this.logger.error('[Telemetry] Failed to start monitor:', error);
    }
  }

  /** The end-of-session pipeline, after the user gave a reason. */
  async endSession(reason: EndReason, subReason?: string | null): Promise<void> {
    if (this.ending) return;
    this.ending = true;
    try {
      this.logger.log('🚀 [EndSession] handleEndSessionConfirm called!');
      this.logger.log('🚀 [EndSession] Reason:', reason);
      this.logger.log('🚀 [EndSession] SubReason:', subReason);
      this.patch(this.closingOverlays());
      await this.stopTelemetry('[Telemetry] Monitor stopped');
      try {
        await this.telemetryStats.saveStats(this.sessionManager.sessionId);
        this.logger.log('[Telemetry] Stats saved');
      } catch (error) {
        this.logger.error('[Telemetry] Failed to save stats:', error);
      }
      let record: SessionRecord | null;
      try {
        record = await this.sessionManager.endSession(reason, subReason);
      } catch (error) {
        // The record or the snapshot clear failed: the session stays where it was.
        this.logger.error('[App] Failed to end session:', error);
        return;
      }
      if (record) {
        this.logger.log('[App] Session ended:', {
          victoryLevel: record.victoryLevel,
          flowEfficiency: record.flowEfficiency,
          duration: record.actualDurationMinutes,
          reason,
          subReason,
        });
        this.logger.log(
          '[Badges] Session end reason:', reason,
          '| Completed:', isCompleted(reason),
          '| QuitEarly:', isQuitEarly(reason),
        );
        await this.evaluateBadges(record, reason);
      }
      this.patch({ screen: 'post-session', panel: 'postSessionSummary' });
    } finally {
      this.ending = false;
    }
  }

  async quickExit(): Promise<void> {
    if (this.ending) return;
    this.ending = true;
    try {
      this.patch(this.closingOverlays());
      await this.stopTelemetry('[Telemetry] Monitor stopped (quick exit)');
      try {
        await this.sessionManager.endSession('stopping_early', 'Quick exit');
      } catch (error) {
        this.logger.error('[App] Failed to end session:', error);
        return;
      }
      this.patch({ screen: 'idle', panel: null });
    } finally {
      this.ending = false;
    }
  }

  cancelEndSession(): void {
    this.patch({ endSessionPromptShown: false });
  }

  async continueRecovery(): Promise<void> {
    const snapshot = this.state.recoveryData;
    if (!snapshot || this.state.screen !== 'recovery') return;
    const apps = Array.isArray(snapshot.whitelistedApps) ? [...snapshot.whitelistedApps] : [];
    const domains = Array.isArray(snapshot.whitelistedTabs) ? [...snapshot.whitelistedTabs] : [];
    const elapsed = Number.isFinite(snapshot.elapsedSeconds) ? Math.max(0, Math.floor(snapshot.elapsedSeconds)) : 0;
    this.logger.log('[Recovery] Resuming session from:', snapshot);
    this.logger.log('[Recovery] Elapsed seconds:', snapshot.elapsedSeconds);
    this.logger.log('[Recovery] Whitelisted apps:', apps);
    this.logger.log('[Recovery] Whitelisted tabs:', domains);
    let id: string;
    try {
      id = await this.sessionManager.startSession({
        mode: snapshot.mode,
        durationMinutes: snapshot.plannedDurationMinutes,
        intention: snapshot.intention ?? '',
        whitelistedApps: apps,
        whitelistedTabs: domains,
      });
    } catch (error) {
      this.logger.error('Failed to start session:', error);
      return;
    }
    this.transaction(() => {
      this.clockSessionId = id;
      this.patch({ whitelistedApps: apps, whitelistedDomains: domains, initialElapsedSeconds: elapsed });
      if (typeof snapshot.bandwidthAtPause === 'number' && Number.isFinite(snapshot.bandwidthAtPause)) {
        const restored = Math.min(100, Math.max(0, snapshot.bandwidthAtPause));
        this.engine.restoreBandwidth(restored);
        this.logger.log('[Recovery] Restored bandwidth to:', restored);
      }
      this.telemetryStats.resetStats();
    });
    try {
      await this.api.clearRecoveryData();
    } catch (error) {
      this.logger.error('[Recovery] Failed to clear recovery data:', error);
    }
    this.patch({ recoveryData: null, screen: 'session' });
    this.telemetryStats.activate();
    this.unsubscribeTelemetry = this.subscriber.subscribe(
      this.inTransactions(recoveryHandlers(this.eventContext(snapshot.mode, apps, domains))),
    );
    try {
      await this.api.startTelemetryMonitor(id, apps, domains);
      this.logger.log('[Recovery] ✅ Telemetry monitoring restarted');
    } catch (error) {
      this.logger.error('[Telemetry] Failed to start monitor:', error);
    }
    this.logger.log('[Recovery] ✅ Session resumed from', Math.floor(elapsed / 60), 'minutes');
  }

  async discardRecovery(): Promise<void> {
    try {
      await this.api.clearRecoveryData();
    } catch (error) {
      this.logger.error('[Recovery] Failed to clear recovery data:', error);
      return;
    }
    this.patch({ recoveryData: null });
    await this.runStartup();
  }

  // ---- reset rituals, nudges, flow ---------------------------------------------------

  ritualStarted(ritualId: string): void {
    this.logger.log('Reset ritual started:', ritualId);
    this.transaction(() => {
      this.sessionManager.recordIntervention(`reset-${ritualId}`);
      this.sessionManager.addTimelineBlock('reset');
    });
  }

  ritualFinished(report: RitualReport): void {
    const seconds = Math.max(0, Math.floor(report.actualDuration));
    const minutes = Math.floor(seconds / 60);
    this.logger.log('[Reset] Ritual complete:', {
      type: report.ritualType,
      planned: `${Math.floor(report.plannedDuration / 60)}min`,
      actual: `${minutes}min (${seconds}s)`,
      skipped: report.wasSkipped,
    });
    this.transaction(() => {
      if (minutes >= 1) {
        const points = minutes * 2;
        this.engine.applyResetBonus(minutes);
        this.telemetryStats.recordResetRitual(points);
        this.logger.log(`[Reset] Awarded ${points} points for ${minutes} minutes`);
      } else if (seconds >= 30) {
        this.engine.applyTelemetryBonus(1, `${report.ritualType} (partial)`);
        this.telemetryStats.recordResetRitual(1);
        this.logger.log(`[Reset] Awarded 1 point for ${seconds}s`);
      } else {
        this.logger.log(`[Reset] No points awarded - only ${seconds}s spent`);
      }
    });
  }

  closeReset(): void {
    this.transaction(() => {
      if (this.state.screen === 'paused') {
        this.sessionManager.resumeSession();
        this.patch({ screen: 'session' });
        this.sessionManager.addTimelineBlock('working');
      } else if (this.state.screen === 'session') {
        this.sessionManager.addTimelineBlock('working');
      }
      this.patch({ panel: null });
    });
  }

  dismissNudge(): void {
    this.patch({ nudge: { ...this.state.nudge, shown: false } });
  }

  nudgeAction(): void {
    this.patch({ nudge: { ...this.state.nudge, shown: false }, panel: 'reset' });
  }

  dismissFlowCelebration(): void {
    this.patch({ flowCelebrationShown: false });
  }

  // ---- interventions -----------------------------------------------------------------

  async returnFromDelayGate(): Promise<void> {
    const gate = this.state.delayGate;
    if (!gate.isOpen) return;
    this.logger.log('[DelayGate] User chose to return to work');
    const bonus = bonusFor('delay_gate_returned', this.sessionManager.currentSession?.mode ?? 'Flow');
    this.transaction(() => {
      this.engine.applyTelemetryBonus(bonus.finalBonus, 'Returned from delay gate');
      this.telemetryStats.recordIntervention('returned');
      this.telemetryStats.recordBonus(bonus.finalBonus, 'Returned from delay gate');
      this.sessionManager.addTimelineBlock('working');
      this.patch({ delayGate: CLOSED_DELAY_GATE });
    });
    if (gate.triggerApp) {
      this.logger.log(`[DelayGate] 🔽 Minimizing distracting app: ${gate.triggerApp}`);
      try {
        await this.api.minimizeApp(gate.triggerApp);
        this.logger.log(`[DelayGate] ✅ Minimized ${gate.triggerApp}`);
      } catch (error) {
        this.logger.error('[DelayGate] Failed to minimize app:', error);
      }
    }
    await this.focusLastWhitelisted('[DelayGate]');
  }

  proceedThroughDelayGate(): void {
    if (!this.state.delayGate.isOpen) return;
    this.logger.log('[DelayGate] Countdown complete - user proceeding to distraction');
    this.transaction(() => {
      this.telemetryStats.recordIntervention('proceeded');
      this.patch({ delayGate: CLOSED_DELAY_GATE });
    });
  }

  async acceptBlockScreen(): Promise<void> {
    const block = this.state.blockScreen;
    if (!block.isOpen) return;
    this.logger.log('[LegendIntervention] User accepted and returned to work');
    const bonus = bonusFor('block_accepted', this.sessionManager.currentSession?.mode ?? 'Legend');
    this.lastExtendedOffense = null;
    this.transaction(() => {
      this.engine.applyTelemetryBonus(bonus.finalBonus, 'Accepted block');
      this.telemetryStats.recordIntervention('returned');
      this.telemetryStats.recordBonus(bonus.finalBonus, 'Accepted block');
      this.sessionManager.addTimelineBlock('working');
      this.patch({ blockScreen: CLOSED_BLOCK_SCREEN });
    });
    if (block.triggerBrowser) {
      this.logger.log(`[LegendIntervention] 🔥 Closing tab in browser: ${block.triggerBrowser}`);
      try {
        if (await this.api.closeBrowserTab(block.triggerBrowser)) {
          this.logger.log(`[LegendIntervention] ✅ Closed tab in ${block.triggerBrowser}`);
        }
      } catch (error) {
        this.logger.error('[LegendIntervention] Failed to close tab:', error);
      }
    } else if (block.triggerApp) {
      this.logger.log(`[LegendIntervention] 🔽 Minimizing distracting app: ${block.triggerApp}`);
      try {
        await this.api.minimizeApp(block.triggerApp);
        this.logger.log(`[LegendIntervention] ✅ Minimized ${block.triggerApp}`);
      } catch (error) {
        this.logger.error('[LegendIntervention] Failed to minimize app:', error);
      }
    }
    await this.focusLastWhitelisted('[LegendIntervention]');
  }

  /**
   * The block screen's extension, applied at most once per offense number however often
   * the screen is drawn.
   */
  applyBlockScreenExtension(): void {
    const block = this.state.blockScreen;
    if (!block.isOpen || !block.triggeredExtension || !(block.extensionMinutes > 0)) return;
    if (this.lastExtendedOffense === block.offenseNumber) return;
    this.lastExtendedOffense = block.offenseNumber;
    this.logger.log(`[BlockScreen] Extension triggered: +${block.extensionMinutes} min (offense #${block.offenseNumber})`);
    this.extendSession(block.extensionMinutes);
  }

  /** An extension reported by the block screen. */
  extendSession(minutes: number): void {
    if (!(minutes > 0)) return;
    this.timer.extendSession(minutes);
    this.logger.log(`[Legend] Session extended by ${minutes} minutes`);
    this.companionChanged();
  }

  // ---- badges ------------------------------------------------------------------------

  shareBadge(badge: Badge): void {
    this.patch({ sharingBadge: badge });
  }

  closeShareModal(): void {
    this.patch({ sharingBadge: null });
  }

  closeAllBadgeNotifications(): void {
    this.patch({ badgeQueue: [] });
  }

  /** Command/Control + Shift + B; answers whether the key was taken (suppress its default). */
  handleKey(event: { key: string; metaKey?: boolean; ctrlKey?: boolean; shiftKey?: boolean }): boolean {
    if (!(event.metaKey || event.ctrlKey) || !event.shiftKey || String(event.key).toLowerCase() !== 'b') return false;
    const shown = !this.state.devBadgePanelShown;
    this.logger.log('[DEV] Badge test panel toggled:', shown);
    this.patch({ devBadgePanelShown: shown });
    this.resizeDirect(shown ? DEV_PANEL_OPEN : DEV_PANEL_CLOSED);
    return true;
  }

  closeDevBadgePanel(): void {
    this.patch({ devBadgePanelShown: false });
    this.resizeTo(this.state.panel ?? 'hudOnly', true);
  }

  triggerTestBadge(badge: Badge): void {
    this.logger.log('[DEV] Triggering badge unlock:', badge.name);
    this.patch({ badgeQueue: [...this.state.badgeQueue, badge], devBadgePanelShown: false });
    this.resizeDirect(TEST_BADGE_SIZE);
  }

  private async evaluateBadges(record: SessionRecord, reason: EndReason): Promise<void> {
    const stats = buildBadgeStats({
      sessionId: this.sessionManager.sessionId,
      record,
      reason,
      finalBandwidth: this.engine.current,
      stats: this.telemetryStats.stats,
      now: this.clock.now(),
    });
    this.logger.log('[Badges] Evaluating session with stats:', JSON.stringify(stats, null, 2));
    try {
      const result = await this.api.evaluateBadgesForSession(stats);
      const unlocked = Array.isArray(result?.unlocked) ? result.unlocked : [];
      const streakUpdates = Array.isArray(result?.streakUpdates) ? result.streakUpdates : [];
      const ids = unlocked.map((badge) => badge?.badgeId).filter((id): id is string => typeof id === 'string');
      this.logger.log('[Badges] Evaluation result:', {
        unlockedCount: unlocked.length,
        unlocked: ids,
        streakUpdates: streakUpdates.length,
      });
      const definitions: Badge[] = [];
      for (const id of ids) {
        const definition = this.deps.findBadge?.(id);
        this.logger.log(`[Badges] Getting definition for ${id}:`, definition ? definition.name : 'NOT FOUND');
        if (definition) definitions.push(definition);
      }
      if (definitions.length > 0) {
        this.logger.log('🏆 [Badges] Setting newly unlocked badges:', definitions.map((d) => d.name));
        this.logger.log('🏆 [Badges] Badge definitions:', definitions);
        this.patch({ badgeQueue: [...this.state.badgeQueue, ...definitions] });
        this.logger.log('🏆 [Badges] State update triggered!');
      } else {
        this.logger.log('[Badges] No badges unlocked this session');
      }
      if (streakUpdates.length > 0) this.logger.log('[Badges] Streak updates:', streakUpdates);
      this.deps.onBadgesEvaluated?.();
    } catch (error) {
      this.logger.error('[Badges] Evaluation failed:', error);
    }
  }

  // ---- companions' reports -----------------------------------------------------------

  private handleTimeUp(): void {
    this.logger.log('[App] Time is up! Pausing session and showing completion modal.');
    this.patch({ screen: 'paused', endSessionPromptShown: true });
  }

  private handleOvertime(): void {
    this.logger.log('[App] Session is 5 minutes overtime!');
    if (!this.state.endSessionPromptShown) this.patch({ screen: 'paused', endSessionPromptShown: true });
  }

  private showNudge(type: 'friction' | 'focus-slipping'): void {
    this.logger.log(type === 'friction' ? '[App] Friction trigger!' : '[App] Focus slipping trigger!');
    this.patch({ nudge: { shown: true, type } });
  }

  private handleFlowAchieved(): void {
    this.logger.log('[App] 🎉 Flow achieved!');
    this.transaction(() => {
      this.patch({ flowCelebrationShown: true });
      this.sessionManager.setInFlowState(true);
      this.telemetryStats.recordFlowAchieved();
      this.timer.extendSession(FLOW_EXTENSION_MINUTES);
    });
    if (this.celebrationTimeout !== null) this.scheduler.clearTimeout(this.celebrationTimeout);
    this.celebrationTimeout = this.scheduler.setTimeout(() => {
      this.celebrationTimeout = null;
      this.patch({ flowCelebrationShown: false });
    }, FLOW_CELEBRATION_MS);
  }

  private handleFlowLost(): void {
    this.logger.log('[App] Flow lost');
    this.transaction(() => {
      this.sessionManager.setInFlowState(false);
      this.telemetryStats.recordFlowLost();
    });
  }

  // ---- telemetry wiring --------------------------------------------------------------

  private eventContext(mode: SessionMode, apps: readonly string[], domains: readonly string[]): SessionEventContext {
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
  private inTransactions(handlers: TelemetryHandlers): TelemetryHandlers {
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
  private closingOverlays(): Partial<ControllerState<Badge>> {
    return {
      endSessionPromptShown: false,
      delayGate: CLOSED_DELAY_GATE,
      blockScreen: CLOSED_BLOCK_SCREEN,
      nudge: { ...this.state.nudge, shown: false },
    };
  }

  private async stopTelemetry(stoppedLine: string): Promise<void> {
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

  private async focusLastWhitelisted(tag: string): Promise<void> {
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

  private isRunning(): boolean {
    return this.state.screen === 'session' || this.state.screen === 'paused';
  }

  private patch(change: Partial<ControllerState<Badge>>): void {
    this.transaction(() => {
      this.state = { ...this.state, ...change };
    });
  }

  /** Groups changes so that sizing, companions and renderers see only the end result. */
  private transaction(body: () => void): void {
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

  private companionChanged(): void {
    if (this.depth > 0) {
      this.companionsDirty = true;
      return;
    }
    this.transaction(() => {
      this.companionsDirty = true;
    });
  }

  private commit(before: ControllerState<Badge> | null): void {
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

  private screenChanged(before: string | null, screen: string): void {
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
  private syncCompanions(): void {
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

  private startSessionLoop(): void {
    if (this.sessionLoop !== null) return;
    this.sessionLoop = this.scheduler.setInterval(() => this.secondTick(), SECOND);
  }

  private stopSessionLoop(): void {
    if (this.sessionLoop === null) return;
    this.scheduler.clearInterval(this.sessionLoop);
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

  private resizeTo(key: PanelKey, force = false): void {
    if (!force && this.lastSize === key) return;
    this.lastSize = key;
    const { width, height } = panelSize(key);
    this.queueResize(width, height);
  }

  private resizeDirect(size: { width: number; height: number }): void {
    this.lastSize = null;
    this.queueResize(size.width, size.height);
  }

  // Resizes are chained so that the last one issued is also the last one applied.
  private queueResize(width: number, height: number): void {
    this.resizeChain = this.resizeChain
      .then(() => this.api.resizeWindow(width, height))
      .catch((error) => this.logger.error('[Window] Failed to resize window:', error));
  }
}

export type { PanelName, RecoveryData };
