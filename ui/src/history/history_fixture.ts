// Test data for the history panel: a stored session record as the "history" operation sends
// it, projected the way the native side writes each row (see `HistoryRow`).

import type { SessionRecord } from '../api/records';
import type { HistoryRow } from '../api/shell';
import { flatTimeline } from './history_rules';

export function historyRow(
  record: SessionRecord,
  counters: { appUsage: Record<string, number>; domainVisits: Record<string, number> } | null = null,
  finalBandwidth: number | null = null,
): HistoryRow {
  return [
    record.sessionId,
    record.startedAt,
    record.actualDurationMinutes,
    record.mode,
    record.intention,
    record.victoryLevel,
    record.flowEfficiency,
    flatTimeline(record.timelineBlocks),
    record.distractionEvents.map((e) => e.type),
    record.whitelistedApps.map((a) => a.appName),
    record.whitelistedTabs.map((t) => t.url),
    counters?.appUsage ?? null,
    counters?.domainVisits ?? null,
    finalBandwidth,
  ];
}
