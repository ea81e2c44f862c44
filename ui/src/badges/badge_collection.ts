import type { QuorvinApi } from '../api/quorvin_api';
import type { BadgeEvaluationResult, SessionStatsForBadges, Streak, UserBadge } from '../api/records';
import { consoleLogger, type Logger } from '../ports';
import { BADGE_CATALOGUE, type BadgeDefinition } from './catalogue';
import type { ShareStats } from './share_text';

export type BadgeApi = Pick<
  QuorvinApi,
  'initBadges' | 'getBadges' | 'getStreaks' | 'evaluateBadgesForSession' | 'checkStreakAtRisk' | 'getStat'
>;

/** A stored unlock joined with its catalogue entry. */
export interface CollectedBadge {
  badge: UserBadge;
  definition: BadgeDefinition;
}

export interface BadgeCollectionView {
  badges: readonly CollectedBadge[];
  streaks: readonly Streak[];
  isLoading: boolean;
  error: string | null;
  totalBadges: number;
  unlockedCount: number;
  dailyStreak: Streak | null;
  /** The daily streak's current count, 0 without one: the bar's streak figure. */
  dailyStreakCount: number;
  longestStreak: number;
  /** The figures a share card shows: lifetime sessions and whole hours, and the daily streak. */
  shareStats: ShareStats;
}

/** The message a failure carries, or the fallback when it carries none. */
function messageOf(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}

const wholeCount = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0;

/**
 * The user's badges and streaks as the page shows them. Framework-free: renderers
 * subscribe and read `getSnapshot()`.
 */
export class BadgeCollection {
  private badges: readonly CollectedBadge[] = [];
  private streaks: readonly Streak[] = [];
  private isLoading = true;
  private error: string | null = null;
  private lifetime = { sessions: 0, hours: 0 };
  private view: BadgeCollectionView | null = null;
  private listeners = new Set<() => void>();
  private started: Promise<void> | null = null;
  private readonly byId: ReadonlyMap<string, BadgeDefinition>;

  constructor(
    private readonly api: BadgeApi,
    private readonly logger: Logger = consoleLogger,
    private readonly catalogue: readonly BadgeDefinition[] = BADGE_CATALOGUE,
  ) {
    const byId = new Map<string, BadgeDefinition>();
    // The first entry wins, as a lookup by id does.
    for (const entry of catalogue) if (!byId.has(entry.id)) byId.set(entry.id, entry);
    this.byId = byId;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = (): BadgeCollectionView => {
    if (!this.view) {
      const daily = this.streaks.find((streak) => streak.streakType === 'daily') ?? null;
      const dailyStreakCount = wholeCount(daily?.currentCount);
      this.view = Object.freeze({
        badges: this.badges,
        streaks: this.streaks,
        isLoading: this.isLoading,
        error: this.error,
        totalBadges: this.catalogue.length,
        unlockedCount: this.badges.length,
        dailyStreak: daily,
        dailyStreakCount,
        longestStreak: this.streaks.reduce((longest, streak) => Math.max(longest, wholeCount(streak.longestCount)), 0),
        shareStats: Object.freeze({
          streak: dailyStreakCount,
          totalSessions: this.lifetime.sessions,
          totalHours: this.lifetime.hours,
        }),
      });
    }
    return this.view;
  };

  /** First use: the badge tables, then badges, streaks and lifetime figures together. Runs once. */
  load(): Promise<void> {
    this.started ??= this.runLoad();
    return this.started;
  }

  private async runLoad(): Promise<void> {
    this.update(() => {
      this.isLoading = true;
      this.error = null;
    });
    try {
      await this.api.initBadges();
      await Promise.all([this.refreshBadges(), this.refreshStreaks(), this.refreshShareStats()]);
    } catch (error) {
      this.logger.error('[useBadges] Init failed:', error);
      this.update(() => {
        this.error = messageOf(error, 'Failed to initialize badges');
      });
    } finally {
      this.update(() => {
        this.isLoading = false;
      });
    }
  }

  /** Reloads everything after a session was evaluated. */
  async refresh(): Promise<void> {
    await Promise.all([this.refreshBadges(), this.refreshStreaks(), this.refreshShareStats()]);
  }

  async refreshBadges(): Promise<void> {
    try {
      const stored = await this.api.getBadges();
      const joined: CollectedBadge[] = [];
      for (const badge of Array.isArray(stored) ? stored : []) {
        // Ids the catalogue does not know (an older or newer program wrote them) are not shown.
        const definition = this.byId.get(badge?.badgeId);
        if (definition) joined.push({ badge, definition });
      }
      this.update(() => {
        this.badges = Object.freeze(joined);
      });
    } catch (error) {
      this.logger.error('[useBadges] Failed to load badges:', error);
      this.update(() => {
        this.error = messageOf(error, 'Failed to load badges');
      });
    }
  }

  async refreshStreaks(): Promise<void> {
    try {
      const streaks = await this.api.getStreaks();
      this.update(() => {
        this.streaks = Object.freeze(Array.isArray(streaks) ? [...streaks] : []);
      });
    } catch (error) {
      this.logger.error('[useBadges] Failed to load streaks:', error);
      this.update(() => {
        this.error = messageOf(error, 'Failed to load streaks');
      });
    }
  }

  /** Lifetime completed sessions and whole hours of focus, for the share card. */
  async refreshShareStats(): Promise<void> {
    try {
      const [sessions, minutes] = await Promise.all([
        this.api.getStat('total_sessions'),
        this.api.getStat('total_focus_minutes'),
      ]);
      this.update(() => {
        this.lifetime = { sessions: wholeCount(sessions), hours: Math.floor(wholeCount(minutes) / 60) };
      });
    } catch (error) {
      // The card then shows the figures it had; sharing itself is unaffected.
      this.logger.error('[useBadges] Failed to load stats:', error);
    }
  }

  /** Evaluates an ended session, reloads, and hands the result (or the error) to the caller. */
  async evaluateSession(stats: SessionStatsForBadges): Promise<BadgeEvaluationResult> {
    try {
      const result = await this.api.evaluateBadgesForSession(stats);
      await this.refresh();
      return result;
    } catch (error) {
      this.logger.error('[useBadges] Evaluation failed:', error);
      throw error;
    }
  }

  async isStreakAtRisk(): Promise<boolean> {
    try {
      return (await this.api.checkStreakAtRisk()) === true;
    } catch (error) {
      this.logger.error('[useBadges] Streak check failed:', error);
      return false;
    }
  }

  getBadgeDefinition(id: string): BadgeDefinition | undefined {
    return this.byId.get(id);
  }

  isBadgeUnlocked(id: string): boolean {
    return this.badges.some((entry) => entry.definition.id === id);
  }

  private update(change: () => void): void {
    change();
    this.view = null;
    for (const listener of [...this.listeners]) listener();
  }
}
