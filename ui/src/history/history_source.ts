// Where the history panel gets its data and sends its exports: the shell's history,
// export and import operations, and the reflection command.

import type { QuorvinApi } from '../api/quorvin_api';
import type { ReflectionObject, SessionMode, SessionRecord, VictoryLevel } from '../api/records';
import type { ExportFormat, ExportOutcome, HistorySnapshot, ImportOutcome, QuorvinShell } from '../api/shell';
import type { HistoryInput, HistorySession } from './history_rules';

export interface HistorySource {
  /** See `QuorvinShell.history`. */
  history(detailSince?: string): Promise<HistorySnapshot>;
  /** A past session's whole record, for its Game Tape; null when it is no longer stored. */
  getSession(sessionId: string): Promise<SessionRecord | null>;
  getReflection(sessionId: string): Promise<ReflectionObject | null>;
  exportData(format: ExportFormat): Promise<ExportOutcome>;
  importData(): Promise<ImportOutcome>;
}

export function historySource(api: Pick<QuorvinApi, 'getSession' | 'getReflection'>, shell: QuorvinShell): HistorySource {
  return {
    history: (detailSince) => shell.history(detailSince),
    getSession: (sessionId) => api.getSession(sessionId),
    getReflection: (sessionId) => api.getReflection(sessionId),
    exportData: (format) => shell.exportData(format),
    importData: () => shell.importData(),
  };
}

const MODES: ReadonlyArray<SessionMode> = ['Zen', 'Flow', 'Legend'];
const VICTORIES: ReadonlyArray<VictoryLevel> = ['Legend', 'Good', 'Minimum', 'Missed'];
const NONE: ReadonlyArray<unknown> = [];

const isText = (value: unknown): value is string => typeof value === 'string';
const numberOrNull = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const list = (value: unknown): ReadonlyArray<unknown> => (Array.isArray(value) ? value : NONE);

function counts(value: unknown): Record<string, number> | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, number>) : null;
}

/**
 * One row of the "history" operation (see `HistoryRow`) as the session the panel works with;
 * null for a row that names no session. Fields of the wrong shape read as absent, as the
 * native side's tolerant reading of a stored record does. Years of rows are read each time the
 * panel opens, so nothing is copied: the row's lists are kept as they came and checked where
 * they are read (history_rules.ts), for the few weeks shown.
 */
export function historySession(row: unknown): HistorySession | null {
  if (!Array.isArray(row) || !isText(row[0]) || !isText(row[1])) return null;
  return {
    sessionId: row[0],
    startedAt: row[1],
    actualDurationMinutes: numberOrNull(row[2]),
    mode: MODES.includes(row[3]) ? row[3] : 'Flow',
    intention: isText(row[4]) ? row[4] : null,
    victoryLevel: VICTORIES.includes(row[5]) ? row[5] : null,
    flowEfficiency: numberOrNull(row[6]),
    timeline: list(row[7]),
    distractionTypes: list(row[8]),
    whitelistedAppNames: list(row[9]),
    whitelistedUrls: list(row[10]),
    appUsage: counts(row[11]),
    domainVisits: counts(row[12]),
    finalBandwidth: numberOrNull(row[13]),
  };
}

/** A snapshot with anything missing or of the wrong shape read as empty. */
export function historyInput(snapshot: Partial<HistorySnapshot> | null | undefined): HistoryInput {
  const sessions: HistorySession[] = [];
  for (const row of list(snapshot?.sessions)) {
    const session = historySession(row);
    if (session) sessions.push(session);
  }
  return { sessions, calibrations: Array.isArray(snapshot?.calibrations) ? snapshot.calibrations : [] };
}

const TABLE_NAMES: Record<string, [string, string]> = {
  sessions: ['session', 'sessions'],
  calibrations: ['calibration', 'calibrations'],
  reflections: ['reflection', 'reflections'],
  parking_lot_items: ['parking-lot item', 'parking-lot items'],
  user_badges: ['badge', 'badges'],
};

/** "Imported 3 sessions, 2 calibrations and 1 badge." from the import's row counts. */
export function importMessage(counts: Record<string, number>): string {
  const parts = Object.entries(TABLE_NAMES)
    .map(([table, [one, many]]) => [counts[table] ?? 0, one, many] as const)
    .filter(([count]) => count > 0)
    .map(([count, one, many]) => `${count} ${count === 1 ? one : many}`);
  if (parts.length === 0) return 'Imported the file; it held no sessions.';
  const list = parts.length === 1 ? parts[0] : `${parts.slice(0, -1).join(', ')} and ${parts[parts.length - 1]}`;
  return `Imported ${list}.`;
}

/** "Saved 412 sessions to /home/a/quorvin.json" after an export. */
export function exportMessage(outcome: Extract<ExportOutcome, { saved: true }>): string {
  const what = outcome.format === 'csv' ? 'sessions as CSV' : 'all records';
  return `Saved ${what} (${outcome.sessions} ${outcome.sessions === 1 ? 'session' : 'sessions'}) to ${outcome.path}`;
}
