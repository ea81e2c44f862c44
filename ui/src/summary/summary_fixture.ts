import type { SessionRecord } from '../api/records';

/** A finished session record for panel tests; override what a case is about. */
export function summaryRecord(over: Partial<SessionRecord> = {}): SessionRecord {
  return {
    sessionId: '0b5e3d7c-7a51-4c1e-9a56-2f4d8e6c1a10',
    startedAt: '2026-01-05T09:00:00.000Z',
    endedAt: '2026-01-05T09:45:00.000Z',
    plannedDurationMinutes: 45,
    actualDurationMinutes: 45,
    mode: 'Flow',
    intention: 'Write the report',
    victoryLevel: 'Good',
    flowEfficiency: 64,
    longestStreakMinutes: 21,
    distractionAttempts: 2,
    interventionsUsed: 1,
    endReason: 'mission_complete',
    endSubReason: null,
    timelineBlocks: [
      { start: 0, end: 20, state: 'working' },
      { start: 20, end: 35, state: 'flow' },
      { start: 35, end: 45, state: 'distracted' },
    ],
    distractionEvents: [],
    interventionEvents: [],
    whitelistedApps: [],
    whitelistedTabs: [],
    ...over,
  };
}
