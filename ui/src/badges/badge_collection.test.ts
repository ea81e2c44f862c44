import { describe, expect, it, vi, type Mock } from 'vitest';
import type { BadgeEvaluationResult, SessionStatsForBadges, Streak, UserBadge } from '../api/records';
import { RecordingLogger } from '../ports/fake_time';
import { BadgeCollection, type BadgeApi } from './badge_collection';

type FakeBadgeApi = { [K in keyof BadgeApi]: Mock<BadgeApi[K]> };

const userBadge = (badgeId: string, unlockedAt = 1): UserBadge => ({ id: `row-${badgeId}`, badgeId, unlockedAt, sessionId: null, metadata: null });
const streak = (streakType: string, currentCount: number, longestCount: number): Streak => ({
  id: `s-${streakType}`,
  streakType,
  currentCount,
  longestCount,
  lastActivityDate: '2026-01-05',
  startedAt: 1,
  updatedAt: 2,
});

const STATS: Record<string, number> = { total_sessions: 17, total_focus_minutes: 779 };
const RESULT: BadgeEvaluationResult = { unlocked: [userBadge('the_wall')], progressUpdates: [], streakUpdates: [] };

function setup(configure?: (api: FakeBadgeApi) => void) {
  const calls: string[] = [];
  const track = <T>(name: string, value: T) =>
    vi.fn(async () => {
      calls.push(name);
      return value;
    });
  const api: FakeBadgeApi = {
    initBadges: track('init_badges', null),
    getBadges: track('get_badges', [userBadge('the_fall', 3), userBadge('no_such_badge', 2), userBadge('first_blood', 1)]),
    getStreaks: track('get_streaks', [streak('zen_daily', 2, 9), streak('daily', 4, 6)]),
    evaluateBadgesForSession: track('evaluate_badges_for_session', RESULT),
    checkStreakAtRisk: track('check_streak_at_risk', true),
    getStat: vi.fn(async (key: string) => {
      calls.push(`get_stat ${key}`);
      return STATS[key] ?? 0;
    }),
  } as FakeBadgeApi;
  configure?.(api);
  const logger = new RecordingLogger();
  const collection = new BadgeCollection(api, logger);
  return { api, calls, logger, collection };
}

describe('BadgeCollection', () => {
  it('initialises the tables first, then joins stored badges to the catalogue', async () => {
    const s = setup();
    expect(s.collection.getSnapshot().isLoading).toBe(true);
    await s.collection.load();
    expect(s.calls[0]).toBe('init_badges');
    const view = s.collection.getSnapshot();
    expect(view.isLoading).toBe(false);
    expect(view.error).toBeNull();
    // The id the catalogue does not know is dropped, the order of the store kept.
    expect(view.badges.map((b) => b.definition.name)).toEqual(['The Fall', 'First Blood']);
    expect(view.unlockedCount).toBe(2);
    expect(view.totalBadges).toBe(43);
    expect(s.collection.isBadgeUnlocked('no_such_badge')).toBe(false);
    expect(s.collection.isBadgeUnlocked('the_fall')).toBe(true);
  });

  it('gives the daily streak, the longest streak and the share figures', async () => {
    const s = setup();
    await s.collection.load();
    const view = s.collection.getSnapshot();
    expect(view.dailyStreak?.streakType).toBe('daily');
    expect(view.dailyStreakCount).toBe(4);
    expect(view.longestStreak).toBe(9);
    // Lifetime completed sessions, and 779 minutes as whole hours.
    expect(view.shareStats).toEqual({ streak: 4, totalSessions: 17, totalHours: 12 });
  });

  it('without streak rows the counts are 0', async () => {
    const s = setup((api) => api.getStreaks.mockResolvedValue([]));
    await s.collection.load();
    const view = s.collection.getSnapshot();
    expect([view.dailyStreak, view.dailyStreakCount, view.longestStreak]).toEqual([null, 0, 0]);
  });

  it('loads only once however often it is asked', async () => {
    const s = setup();
    await Promise.all([s.collection.load(), s.collection.load()]);
    expect(s.api.initBadges).toHaveBeenCalledTimes(1);
  });

  it.each([
    { step: 'init', fail: (api: FakeBadgeApi, e: unknown) => api.initBadges.mockRejectedValue(e), line: '[useBadges] Init failed:', fallback: 'Failed to initialize badges' },
    { step: 'badges', fail: (api: FakeBadgeApi, e: unknown) => api.getBadges.mockRejectedValue(e), line: '[useBadges] Failed to load badges:', fallback: 'Failed to load badges' },
    { step: 'streaks', fail: (api: FakeBadgeApi, e: unknown) => api.getStreaks.mockRejectedValue(e), line: '[useBadges] Failed to load streaks:', fallback: 'Failed to load streaks' },
  ])('a failed $step load logs, keeps its message, and ends loading', async ({ fail, line, fallback }) => {
    const withMessage = setup((api) => fail(api, 'Failed to acquire database lock'));
    await withMessage.collection.load();
    expect(withMessage.logger.has(line)).toBe(true);
    expect(withMessage.collection.getSnapshot().error).toBe('Failed to acquire database lock');
    expect(withMessage.collection.getSnapshot().isLoading).toBe(false);

    const without = setup((api) => fail(api, undefined));
    await without.collection.load();
    expect(without.collection.getSnapshot().error).toBe(fallback);
  });

  it('a failed reload keeps the previous list', async () => {
    const s = setup();
    await s.collection.load();
    s.api.getBadges.mockRejectedValueOnce(new Error('disk I/O error'));
    await s.collection.refreshBadges();
    expect(s.collection.getSnapshot().unlockedCount).toBe(2);
    expect(s.collection.getSnapshot().error).toBe('disk I/O error');
  });

  it('evaluates a session, reloads, then answers the result', async () => {
    const s = setup();
    await s.collection.load();
    s.calls.length = 0;
    s.api.getBadges.mockImplementation(async () => {
      s.calls.push('get_badges');
      return [userBadge('the_wall', 9), userBadge('first_blood', 1)];
    });
    const result = await s.collection.evaluateSession({ sessionId: 'x' } as SessionStatsForBadges);
    expect(result).toBe(RESULT);
    expect(s.calls[0]).toBe('evaluate_badges_for_session');
    expect(s.calls).toEqual(expect.arrayContaining(['get_badges', 'get_streaks', 'get_stat total_sessions']));
    expect(s.collection.getSnapshot().badges[0].definition.id).toBe('the_wall');
  });

  it('passes an evaluation error on after logging it', async () => {
    const s = setup((api) => api.evaluateBadgesForSession.mockRejectedValue('Failed to evaluate'));
    await expect(s.collection.evaluateSession({} as SessionStatsForBadges)).rejects.toBe('Failed to evaluate');
    expect(s.logger.has('[useBadges] Evaluation failed:')).toBe(true);
    expect(s.api.getBadges).not.toHaveBeenCalled();
  });

  it('a failed risk check counts as not at risk', async () => {
    const ok = setup();
    expect(await ok.collection.isStreakAtRisk()).toBe(true);
    const failing = setup((api) => api.checkStreakAtRisk.mockRejectedValue('Failed to acquire database lock'));
    expect(await failing.collection.isStreakAtRisk()).toBe(false);
    expect(failing.logger.has('[useBadges] Streak check failed:')).toBe(true);
  });

  it('tells subscribers about every change', async () => {
    const s = setup();
    const listener = vi.fn();
    s.collection.subscribe(listener);
    await s.collection.load();
    expect(listener).toHaveBeenCalled();
    const before = s.collection.getSnapshot();
    expect(s.collection.getSnapshot()).toBe(before);
  });
});
