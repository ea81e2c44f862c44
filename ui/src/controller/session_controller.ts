import { recoveryHandlers, sessionHandlers } from '../scoring/session_handlers';
import { bonusFor } from '../scoring/penalties';
import { buildBadgeStats, isCompleted, isQuitEarly } from './badge_stats';
import { CLOSED_BLOCK_SCREEN, CLOSED_DELAY_GATE } from './controller_state';
import { ControllerBase } from './controller_base';
import type { StartSessionConfig } from './controller_types';
import type { BadgeDefinitionLike, EndReason, SessionRecord } from './records';

const FLOW_CELEBRATION_MS = 8_000;
const FLOW_EXTENSION_MINUTES = 5;

/**
 * Sessions from start to end: starting, the end-of-session pipeline, quick exit,
 * resuming an interrupted session, interventions and the companions' reports.
 */
export abstract class SessionController<Badge extends BadgeDefinitionLike = BadgeDefinitionLike> extends ControllerBase<Badge> {
  /** The start-up sequence; discarding a snapshot runs it again. */
  protected abstract runStartup(): Promise<void>;
  /** Reloads the daily streak count the bar shows. */
  protected abstract refreshDailyStreak(): Promise<void>;

  // ---- sessions ----------------------------------------------------------------------

  /** True while a start or a resumption awaits its commands, so a second click waits out. */
  private starting = false;

  async startSession(config: StartSessionConfig): Promise<void> {
    if (this.isRunning() || this.starting) {
      this.logger.error('Failed to start session:', 'a session is already running');
      return;
    }
    this.starting = true;
    try {
      await this.beginSession(config);
    } finally {
      this.starting = false;
    }
  }

  /**
   * The prompt takes one answer at a time; the guard is released however the call ends, so
   * that after a failure (the prompt stays) either answer can be given again.
   */
  async continueRecovery(): Promise<void> {
    if (this.starting || this.state.recoveryAnswerPending) return;
    this.starting = true;
    this.patch({ recoveryAnswerPending: true });
    try {
      await this.resumeSnapshot();
    } finally {
      this.starting = false;
      this.patch({ recoveryAnswerPending: false });
    }
  }

  private async beginSession(config: StartSessionConfig): Promise<void> {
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
        this.lastExtension = null;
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
    this.patch({ offenseCount: 0, lastWhitelistedTab: null });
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

  private async resumeSnapshot(): Promise<void> {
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
    // The old snapshot goes before the clock adopts the new session, whose first snapshot is
    // written at once: cleared afterwards, a crash in the next 30 seconds would lose it.
    try {
      await this.api.clearRecoveryData();
    } catch (error) {
      this.logger.error('[Recovery] Failed to clear recovery data:', error);
    }
    this.transaction(() => {
      this.clockSessionId = id;
      this.lastExtension = null;
      this.patch({ whitelistedApps: apps, whitelistedDomains: domains, initialElapsedSeconds: elapsed });
      if (typeof snapshot.bandwidthAtPause === 'number' && Number.isFinite(snapshot.bandwidthAtPause)) {
        const restored = Math.min(100, Math.max(0, snapshot.bandwidthAtPause));
        this.engine.restoreBandwidth(restored);
        this.logger.log('[Recovery] Restored bandwidth to:', restored);
      }
      this.telemetryStats.resetStats();
    });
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
    if (this.starting || this.state.recoveryAnswerPending) return;
    this.patch({ recoveryAnswerPending: true });
    try {
      await this.api.clearRecoveryData();
    } catch (error) {
      this.logger.error('[Recovery] Failed to clear recovery data:', error);
      return;
    } finally {
      this.patch({ recoveryAnswerPending: false });
    }
    this.patch({ recoveryData: null });
    await this.runStartup();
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
    // A site's gate names its browser as the app: bringing back the work tab
    // moves the site out of sight without minimising the browser, which is
    // often the very app focused next.
    const site = gate.triggerName !== gate.triggerApp;
    if (!(site && (await this.bringBackWorkTab('[DelayGate]', gate.triggerApp)))) {
      if (gate.triggerApp) await this.minimizeDistractingApp('[DelayGate]', gate.triggerApp);
    }
    await this.focusLastWhitelisted('[DelayGate]');
  }

  /**
   * Brings back the last whitelisted tab of `browser` through its companion. False, and
   * nothing done, when no work tab of that browser is known or no companion answers.
   */
  private async bringBackWorkTab(tag: string, browser: string): Promise<boolean> {
    const tab = this.state.lastWhitelistedTab;
    if (!browser || !tab || tab.browser !== browser) return false;
    this.logger.log(`${tag} 🎯 Bringing back ${tab.domain} in ${browser}`);
    try {
      if (await this.api.activateBrowserTab(browser, tab.domain)) {
        this.logger.log(`${tag} ✅ Back on ${tab.domain} in ${browser}`);
        return true;
      }
    } catch (error) {
      this.logger.error(`${tag} Failed to bring back the tab:`, error);
    }
    return false;
  }

  /** Moves the app that raised the screen out of the way; a failure only costs the log line. */
  private async minimizeDistractingApp(tag: string, app: string): Promise<void> {
    this.logger.log(`${tag} 🔽 Minimizing distracting app: ${app}`);
    try {
      await this.api.minimizeApp(app);
      this.logger.log(`${tag} ✅ Minimized ${app}`);
    } catch (error) {
      this.logger.error(`${tag} Failed to minimize app:`, error);
    }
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
    this.lastExtension = null;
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
      // Left to itself the browser shows whichever tab it picks, often another site.
      await this.bringBackWorkTab('[LegendIntervention]', block.triggerBrowser);
    } else if (block.triggerApp) {
      await this.minimizeDistractingApp('[LegendIntervention]', block.triggerApp);
    }
    await this.focusLastWhitelisted('[LegendIntervention]');
  }

  /**
   * The block screen's extension, applied at most once per offense number however often
   * the screen is drawn. The memory is the session's: a session that ended with its block
   * screen open must not keep the next session's offense from extending its clock.
   */
  applyBlockScreenExtension(): void {
    const block = this.state.blockScreen;
    const sessionId = this.clockSessionId;
    if (!block.isOpen || !block.triggeredExtension || !(block.extensionMinutes > 0) || !sessionId) return;
    const last = this.lastExtension;
    if (last && last.sessionId === sessionId && last.offense === block.offenseNumber) return;
    this.lastExtension = { sessionId, offense: block.offenseNumber };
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


  protected async evaluateBadges(record: SessionRecord, reason: EndReason): Promise<void> {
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
      void this.refreshDailyStreak();
    } catch (error) {
      this.logger.error('[Badges] Evaluation failed:', error);
    }
  }


  // ---- companions' reports -----------------------------------------------------------

  protected handleTimeUp(): void {
    this.logger.log('[App] Time is up! Pausing session and showing completion modal.');
    this.patch({ screen: 'paused', endSessionPromptShown: true });
  }

  protected handleOvertime(): void {
    this.logger.log('[App] Session is 5 minutes overtime!');
    if (!this.state.endSessionPromptShown) this.patch({ screen: 'paused', endSessionPromptShown: true });
  }

  protected showNudge(type: 'friction' | 'focus-slipping'): void {
    this.logger.log(type === 'friction' ? '[App] Friction trigger!' : '[App] Focus slipping trigger!');
    this.patch({ nudge: { shown: true, type } });
  }

  protected handleFlowAchieved(): void {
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

  protected handleFlowLost(): void {
    this.logger.log('[App] Flow lost');
    this.transaction(() => {
      this.sessionManager.setInFlowState(false);
      this.telemetryStats.recordFlowLost();
    });
  }

}
