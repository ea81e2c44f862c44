import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeTime, RecordingLogger } from '../ports/fake_time';
import { TelemetryStats } from './telemetry_stats';

let time: FakeTime;
let logger: RecordingLogger;
let save: ReturnType<typeof vi.fn<(...args: unknown[]) => Promise<unknown>>>;
let stats: TelemetryStats;

beforeEach(() => {
  time = new FakeTime();
  logger = new RecordingLogger();
  save = vi.fn<(...args: unknown[]) => Promise<unknown>>().mockResolvedValue(null);
  stats = new TelemetryStats({ saveTelemetryStats: save }, time, logger);
});

describe('TelemetryStats', () => {
  it('ignores records while inactive', () => {
    stats.recordPenalty(-5, 'social media');
    stats.recordAppSwitch('Twitter', false);
    expect(stats.stats.offenseCount).toBe(0);
    expect(stats.stats.appSwitches).toBe(0);
  });

  it('counts penalties, bonuses, interventions, rituals and switches', () => {
    stats.activate();
    stats.recordPenalty(-5.7, 'social media', 'Twitter');
    stats.recordPenalty(-1.2, 'neutral');
    stats.recordBonus(3, 'Returned from delay gate');
    stats.recordIntervention('delay_gate');
    stats.recordIntervention('returned');
    stats.recordIntervention('proceeded');
    stats.recordResetRitual(4);
    stats.recordAppSwitch('Twitter', false);
    stats.recordAppSwitch('Code', true);
    stats.recordDomainVisit('youtube.com', false);
    stats.recordAppSwitch('__proto__', false);
    expect(stats.stats).toMatchObject({
      offenseCount: 2,
      totalBonusPoints: 7,
      resetRitualsCompleted: 1,
      resetBonusPoints: 4,
      interventionCount: 3,
      interventionReturnedCount: 1,
      interventionProceededCount: 1,
      appSwitches: 3,
      nonWhitelistedSwitches: 2,
      tabSwitches: 1,
      nonWhitelistedDomains: 1,
      offensesByCategory: { 'social media': 1, neutral: 1 },
    });
    expect(stats.stats.totalPenaltyPoints).toBeCloseTo(6.9, 9);
    expect(stats.stats.appUsage['__proto__']).toBe(1);
    expect(logger.lines).toContain('[TelemetryStats] Recorded penalty: 5.7 pts (social media) - Twitter');
    expect(logger.lines).toContain('[TelemetryStats] Recorded penalty: 1.2 pts (neutral)');
    expect(logger.lines).toContain('[TelemetryStats] Recorded bonus: +3 pts - Returned from delay gate');
  });

  it('counts flow minutes from the achievement, rounded to whole minutes', () => {
    stats.activate();
    stats.recordFlowLost();
    expect(stats.stats.totalFlowMinutes).toBe(0);
    stats.recordFlowAchieved();
    time.advance(7 * 60_000 + 31_000);
    stats.recordFlowLost();
    expect(stats.stats).toMatchObject({ flowAchievedCount: 1, flowLostCount: 2, totalFlowMinutes: 8 });
    expect(logger.lines).toContain('[TelemetryStats] Flow lost (8 min in flow)');
  });

  it('saves the stored subset, warns without a session id and reports failures', async () => {
    stats.activate();
    stats.recordAppSwitch('Twitter', false);
    await stats.saveStats(null);
    expect(save).not.toHaveBeenCalled();
    expect(logger.lines).toContain('[TelemetryStats] Cannot save: no session ID');
    await stats.saveStats('s-1');
    expect(save).toHaveBeenCalledWith('s-1', {
      appSwitches: 1, nonWhitelistedSwitches: 1, tabSwitches: 0, nonWhitelistedDomains: 0,
      timeInWhitelisted: 0, timeInNonWhitelisted: 0, appUsage: { Twitter: 1 }, domainVisits: {},
    });
    expect(logger.lines).toContain('[TelemetryStats] Stats saved to database');
    save.mockRejectedValueOnce('Failed to save telemetry stats: disk full');
    await expect(stats.saveStats('s-1')).rejects.toBe('Failed to save telemetry stats: disk full');
    expect(logger.has('[TelemetryStats] Failed to save stats:')).toBe(true);
  });

  it('resets to zero and keeps values after deactivation', () => {
    stats.activate();
    stats.recordBonus(2);
    stats.deactivate();
    stats.recordBonus(2);
    expect(stats.stats.totalBonusPoints).toBe(2);
    stats.resetStats();
    expect(stats.stats.totalBonusPoints).toBe(0);
  });
});
