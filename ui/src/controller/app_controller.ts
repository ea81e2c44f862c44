import type { ControllerState, SetupPrefill } from './controller_state';
import type { RitualReport } from './controller_types';
import type { BadgeDefinitionLike, CalibrationData } from './records';
import { errorString } from '../api/transport';
import { harvestItems } from '../parking-lot/harvest_rules';
import { SessionController } from './session_controller';

export type { ControllerApi, ControllerDeps, ControllerView, RitualReport, StartSessionConfig } from './controller_types';

const STREAK_REFRESH_MS = 300_000;
const DEV_PANEL_OPEN = { width: 650, height: 700 };
const DEV_PANEL_CLOSED = { width: 320, height: 80 };
const TEST_BADGE_SIZE = { width: 440, height: 280 };

/**
 * The root of the page's behaviour: screen state, panels, overlays, sessions and their
 * companions. Framework-free; renderers subscribe and call its actions.
 */
export class AppController<Badge extends BadgeDefinitionLike = BadgeDefinitionLike> extends SessionController<Badge> {
  // ---- start-up ----------------------------------------------------------------------

  /** Runs once when the page mounts: window pinning, timers, permission check, start-up. */
  async mount(): Promise<void> {
    if (this.mounted) return;
    this.mounted = true;
    this.commit(null);
    const pin = this.deps.shell ? this.deps.shell.setAlwaysOnTop(true) : this.api.setAlwaysOnTop(true);
    void Promise.resolve(pin).catch((error) => this.logger.error('[Window] Failed to set always on top:', error));
    void this.refreshStreakAtRisk();
    void this.refreshDailyStreak();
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

  protected override async runStartup(): Promise<void> {
    const facts = this.deps.startup;
    if (facts) {
      // The shell answered these before the page loaded, and the state already shows them.
      if (facts.badgesInitialised) this.logger.log('[App] Badge system initialized');
      if (facts.streakAtRisk) this.logger.log('[App] Daily streak is at risk! Complete a session today.');
      return;
    }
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

  protected async refreshStreakAtRisk(): Promise<void> {
    let atRisk = false;
    try {
      atRisk = (await this.api.checkStreakAtRisk()) === true;
    } catch (error) {
      this.logger.error('[useBadges] Streak check failed:', error);
    }
    this.patch({ streakAtRisk: atRisk });
  }

  /** The bar's streak pill: the daily streak's current count, 0 when it cannot be read. */
  protected override async refreshDailyStreak(): Promise<void> {
    let count = 0;
    try {
      const streak = await this.api.getStreak('daily');
      count = Number.isFinite(streak?.currentCount) ? Math.max(0, Math.floor(streak.currentCount)) : 0;
    } catch (error) {
      this.logger.error('[useBadges] Failed to load streaks:', error);
    }
    this.patch({ streakCount: count });
  }

  protected async checkPermissions(): Promise<void> {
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

  openPreSession(prefill: SetupPrefill | null = null): void {
    if (this.state.screen === 'not-calibrated' || this.isRunning()) return;
    this.patch({ panel: 'preSession', setupPrefill: prefill });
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

  /** Opens the parking lot, never closes it (the tray's choice). */
  openParkingLot(): void {
    if (this.state.panel !== 'parkingLot') this.toggleParkingLot();
  }

  /** The global capture key: the parking lot open with its input focused. */
  captureThought(): void {
    this.transaction(() => {
      this.openParkingLot();
      this.patch({ captureRequests: this.state.captureRequests + 1 });
    });
  }

  openCalibration(): void {
    this.patch({ panel: 'calibration' });
  }

  /** Every past session; from the tray or the summary, closing back to the bar. */
  openHistory(): void {
    this.patch({ panel: 'history' });
  }


  // ---- panels ------------------------------------------------------------------------

  /**
   * The panel closes at once and the save finishes afterwards. A failed save takes the
   * calibration back (the bar offers it again) and says so in the store notice, unless the
   * store already reported a fault of its own there.
   */
  async completeCalibration(calibration: CalibrationData): Promise<void> {
    const before = { calibration: this.state.calibration, screen: this.state.screen };
    this.patch({ calibration, panel: null, screen: 'idle' });
    try {
      await this.api.saveCalibration(calibration);
    } catch (error) {
      this.logger.error('Failed to save calibration:', error);
      if (this.state.calibration !== calibration) return;
      const undo: Partial<ControllerState<Badge>> = { calibration: before.calibration };
      if (this.state.screen === 'idle' && before.screen === 'not-calibrated') undo.screen = 'not-calibrated';
      if (!this.state.storeFault) undo.storeFault = { kind: 'calibrationNotSaved', detail: errorString(error) };
      this.patch(undo);
    }
  }

  /** The close control of calibration, setup, parking lot, summary and reflection. */
  closePanel(): void {
    this.patch(this.state.screen === 'post-session' ? { panel: null, screen: 'idle' } : { panel: null });
  }

  continueToReflection(): void {
    this.patch({ panel: 'sessionReflection' });
  }

  /** The harvest follows the reflection only when the ended session captured thoughts. */
  completeReflection(reflection: unknown): void {
    this.logger.log('Reflection saved:', reflection);
    if (harvestItems(this.parkingLot.read(), this.sessionManager.sessionId).length > 0) {
      this.patch({ panel: 'parkingLotHarvest' });
    } else {
      this.patch({ panel: null, screen: 'idle' });
    }
  }

  /**
   * A thought captured while a session runs belongs to that session, so that its harvest
   * offers it afterwards; outside a session the item stays unattached.
   */
  async parkingLotItemAdded(item: { id: string }): Promise<void> {
    const sessionId = this.sessionManager.sessionId;
    if (!this.isRunning() || !sessionId) return;
    try {
      await this.parkingLot.update(item.id, { sessionId });
    } catch (error) {
      this.logger.error('[ParkingLot] Failed to tie item to the session:', error);
    }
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

  /** The setup screen grew to show its instructions, or shrank back. */
  setPermissionSetupExpanded(expanded: boolean): void {
    if (!this.state.permissions || !this.getSnapshot().permissionSetupShown) return;
    this.resizeTo(expanded ? 'permissionSetupExpanded' : 'permissionSetup');
  }

  skipPermissionSetup(): void {
    this.patch({ permissions: { ...this.state.permissions, setupSkipped: true } });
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


  // ---- badges ------------------------------------------------------------------------

  shareBadge(badge: Badge): void {
    this.patch({ sharingBadge: badge });
  }

  /** The store notice's Dismiss; the next refused save shows it again. */
  dismissStoreFault(): void {
    this.patch({ storeFault: null });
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

}
