import type { SessionTelemetryStats } from '../api/records';
import type { Clock, Logger } from '../ports';

/** The stored record's counters plus the ones that live only for the running session. */
export interface TelemetryCounters extends SessionTelemetryStats {
  totalPenaltyPoints: number;
  totalBonusPoints: number;
  offenseCount: number;
  interventionCount: number;
  interventionReturnedCount: number;
  interventionProceededCount: number;
  penaltiesByCategory: Record<string, number>;
  offensesByCategory: Record<string, number>;
  flowAchievedCount: number;
  flowLostCount: number;
  totalFlowMinutes: number;
  resetRitualsCompleted: number;
  resetBonusPoints: number;
}

export interface StatsSaver {
  saveTelemetryStats(sessionId: string, stats: SessionTelemetryStats): Promise<unknown>;
}

export function emptyCounters(): TelemetryCounters {
  return {
    appSwitches: 0,
    nonWhitelistedSwitches: 0,
    tabSwitches: 0,
    nonWhitelistedDomains: 0,
    timeInWhitelisted: 0,
    timeInNonWhitelisted: 0,
    appUsage: {},
    domainVisits: {},
    totalPenaltyPoints: 0,
    totalBonusPoints: 0,
    offenseCount: 0,
    interventionCount: 0,
    interventionReturnedCount: 0,
    interventionProceededCount: 0,
    penaltiesByCategory: {},
    offensesByCategory: {},
    flowAchievedCount: 0,
    flowLostCount: 0,
    totalFlowMinutes: 0,
    resetRitualsCompleted: 0,
    resetBonusPoints: 0,
  };
}

// Maps built from outside names: a null prototype keeps a name such as "__proto__"
// an ordinary key.
function bump(map: Record<string, number>, key: string, by: number): Record<string, number> {
  const next: Record<string, number> = Object.assign(Object.create(null) as Record<string, number>, map);
  next[key] = (next[key] ?? 0) + by;
  return next;
}

/**
 * Per-session counters. Each change replaces `stats` with a new object so renderers can
 * compare by identity.
 */
export class TelemetryStats {
  private counters: TelemetryCounters = emptyCounters();
  private flowAchievedAt: number | null = null;
  private active = false;
  private listeners = new Set<() => void>();

  constructor(
    private readonly client: StatsSaver,
    private readonly clock: Clock,
    private readonly logger: Logger,
  ) {}

  get stats(): Readonly<TelemetryCounters> {
    return this.counters;
  }

  get isActive(): boolean {
    return this.active;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Follows the controller's state ("session" or "paused") without logging. */
  setSessionActive(active: boolean): void {
    this.active = active;
  }

  activate(): void {
    this.active = true;
    this.logger.log('[TelemetryStats] Manually activated');
  }

  deactivate(): void {
    this.active = false;
    this.logger.log('[TelemetryStats] Manually deactivated');
  }

  recordPenalty(points: number, category: string, source?: string): void {
    if (!this.active) return;
    const amount = Math.abs(points);
    const c = this.counters;
    this.change({
      totalPenaltyPoints: c.totalPenaltyPoints + amount,
      offenseCount: c.offenseCount + 1,
      penaltiesByCategory: bump(c.penaltiesByCategory, category, amount),
      offensesByCategory: bump(c.offensesByCategory, category, 1),
    });
    this.logger.log(`[TelemetryStats] Recorded penalty: ${amount} pts (${category})${source ? ` - ${source}` : ''}`);
  }

  recordBonus(points: number, label?: string): void {
    if (!this.active) return;
    this.change({ totalBonusPoints: this.counters.totalBonusPoints + points });
    this.logger.log(`[TelemetryStats] Recorded bonus: +${points} pts${label ? ` - ${label}` : ''}`);
  }

  recordIntervention(outcome: string): void {
    if (!this.active) return;
    const c = this.counters;
    this.change({
      interventionCount: c.interventionCount + 1,
      interventionReturnedCount: c.interventionReturnedCount + (outcome === 'returned' ? 1 : 0),
      interventionProceededCount: c.interventionProceededCount + (outcome === 'proceeded' ? 1 : 0),
    });
    this.logger.log(`[TelemetryStats] Recorded intervention: ${outcome}`);
  }

  recordFlowAchieved(): void {
    if (!this.active) return;
    this.flowAchievedAt = this.clock.now();
    this.change({ flowAchievedCount: this.counters.flowAchievedCount + 1 });
    this.logger.log('[TelemetryStats] Flow achieved');
  }

  recordFlowLost(): void {
    if (!this.active) return;
    const minutes = this.flowAchievedAt === null ? 0 : Math.round((this.clock.now() - this.flowAchievedAt) / 60_000);
    this.flowAchievedAt = null;
    const c = this.counters;
    this.change({ flowLostCount: c.flowLostCount + 1, totalFlowMinutes: c.totalFlowMinutes + minutes });
    this.logger.log(`[TelemetryStats] Flow lost (${minutes} min in flow)`);
  }

  recordResetRitual(points: number): void {
    if (!this.active) return;
    const c = this.counters;
    this.change({
      resetRitualsCompleted: c.resetRitualsCompleted + 1,
      resetBonusPoints: c.resetBonusPoints + points,
      totalBonusPoints: c.totalBonusPoints + points,
    });
    this.logger.log(`[TelemetryStats] Reset ritual completed: +${points} pts`);
  }

  recordAppSwitch(name: string, whitelisted: boolean): void {
    if (!this.active) return;
    const c = this.counters;
    this.change({
      appSwitches: c.appSwitches + 1,
      nonWhitelistedSwitches: c.nonWhitelistedSwitches + (whitelisted ? 0 : 1),
      appUsage: bump(c.appUsage, name, 1),
    });
  }

  recordDomainVisit(domain: string, whitelisted: boolean): void {
    if (!this.active) return;
    const c = this.counters;
    this.change({
      tabSwitches: c.tabSwitches + 1,
      nonWhitelistedDomains: c.nonWhitelistedDomains + (whitelisted ? 0 : 1),
      domainVisits: bump(c.domainVisits, domain, 1),
    });
  }

  resetStats(): void {
    this.counters = emptyCounters();
    this.flowAchievedAt = null;
    this.logger.log('[TelemetryStats] Stats reset');
    this.notify();
  }

  /** Rejects after logging when the command fails, so the caller can log its own step. */
  async saveStats(sessionId: string | null | undefined): Promise<void> {
    if (!sessionId) {
      this.logger.warn('[TelemetryStats] Cannot save: no session ID');
      return;
    }
    const c = this.counters;
    const stats: SessionTelemetryStats = {
      appSwitches: c.appSwitches,
      nonWhitelistedSwitches: c.nonWhitelistedSwitches,
      tabSwitches: c.tabSwitches,
      nonWhitelistedDomains: c.nonWhitelistedDomains,
      timeInWhitelisted: c.timeInWhitelisted,
      timeInNonWhitelisted: c.timeInNonWhitelisted,
      appUsage: { ...c.appUsage },
      domainVisits: { ...c.domainVisits },
    };
    try {
      await this.client.saveTelemetryStats(sessionId, stats);
      this.logger.log('[TelemetryStats] Stats saved to database');
    } catch (error) {
      this.logger.error('[TelemetryStats] Failed to save stats:', error);
      throw error;
    }
  }

  private change(patch: Partial<TelemetryCounters>): void {
    this.counters = { ...this.counters, ...patch };
    this.notify();
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }
}
