// Where the history panel gets its data and sends its exports: the shell's history,
// export and import operations, and the reflection command.

import type { QuorvinApi } from '../api/quorvin_api';
import type { ReflectionObject } from '../api/records';
import type { ExportFormat, ExportOutcome, HistorySnapshot, ImportOutcome, QuorvinShell } from '../api/shell';
import type { HistoryInput } from './history_rules';

export interface HistorySource {
  history(): Promise<HistorySnapshot>;
  getReflection(sessionId: string): Promise<ReflectionObject | null>;
  exportData(format: ExportFormat): Promise<ExportOutcome>;
  importData(): Promise<ImportOutcome>;
}

export function historySource(api: Pick<QuorvinApi, 'getReflection'>, shell: QuorvinShell): HistorySource {
  return {
    history: () => shell.history(),
    getReflection: (sessionId) => api.getReflection(sessionId),
    exportData: (format) => shell.exportData(format),
    importData: () => shell.importData(),
  };
}

/** A snapshot with anything missing or of the wrong shape read as empty. */
export function historyInput(snapshot: Partial<HistorySnapshot> | null | undefined): HistoryInput {
  const object = <T>(value: unknown): Record<string, T> =>
    value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, T>) : {};
  return {
    sessions: Array.isArray(snapshot?.sessions) ? snapshot.sessions : [],
    stats: object(snapshot?.stats),
    calibrations: Array.isArray(snapshot?.calibrations) ? snapshot.calibrations : [],
    finalBandwidths: object(snapshot?.finalBandwidths),
  };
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
