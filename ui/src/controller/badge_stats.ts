import type { TelemetryCounters } from '../scoring/telemetry_stats';
import type { EndReason, SessionRecord, SessionStatsForBadges } from './records';

export function isCompleted(reason: string): boolean {
  return reason === 'completed' || reason === 'mission_complete';
}

export function isQuitEarly(reason: string): boolean {
  return reason === 'stopping_early' || reason === 'pulled_away';
}

const count = (value: number | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** The summary of an ended session that badge evaluation receives. */
export function buildBadgeStats(input: {
  sessionId: string | null;
  record: SessionRecord | null;
  reason: EndReason | string;
  finalBandwidth: number;
  stats: Partial<TelemetryCounters>;
  now: number;
}): SessionStatsForBadges {
  const { stats } = input;
  return {
    sessionId: input.sessionId ?? `session_${input.now}`,
    mode: input.record?.mode ?? 'Zen',
    durationMinutes: input.record?.actualDurationMinutes ?? 0,
    finalBandwidth: Math.round(input.finalBandwidth),
    distractionCount: count(stats.offenseCount),
    delayGatesShown: count(stats.interventionCount),
    delayGatesReturned: count(stats.interventionReturnedCount),
    blocksShown: count(stats.interventionCount),
    extensionsSurvived: 0,
    totalPenalties: Math.abs(count(stats.totalPenaltyPoints)),
    totalBonuses: count(stats.totalBonusPoints),
    completed: isCompleted(input.reason),
    quitEarly: isQuitEarly(input.reason),
  };
}
