import type { RecoveryData } from '../../api/records';
import type { SessionMode } from '../../scoring/types';
import { roundWhole } from '../../scoring/weights';

export interface RecoveryFigures {
  /** The snapshot's mode; a missing or unknown one reads as Flow. */
  mode: SessionMode;
  modeLabel: string;
  /** "<planned> min session", or null when no planned duration is known. */
  plannedLine: string | null;
  elapsedMinutes: number;
  remainingMinutes: number;
  progressLine: string;
  /** Share of the bar to fill, 0..1. */
  progress: number;
  bandwidthLine: string | null;
  appsLine: string | null;
  tabsLine: string | null;
}

// The snapshot comes back from the store and may lack fields an older or damaged row did
// not carry, so every figure is read as possibly missing.
type StoredSnapshot = Partial<Record<keyof RecoveryData, unknown>>;

function positiveNumber(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null;
}

function countLine(list: unknown, noun: string): string | null {
  const n = Array.isArray(list) ? list.length : 0;
  if (n === 0) return null;
  return `${n} ${noun}${n === 1 ? '' : 's'} whitelisted`;
}

/** What the interrupted-session prompt shows about a snapshot. */
export function recoveryFigures(snapshot: RecoveryData | StoredSnapshot): RecoveryFigures {
  const s = snapshot as StoredSnapshot;
  const mode: SessionMode = s.mode === 'Zen' || s.mode === 'Legend' || s.mode === 'Flow' ? s.mode : 'Flow';
  const planned = positiveNumber(s.plannedDurationMinutes);
  const elapsedSeconds = positiveNumber(s.elapsedSeconds) ?? 0;
  const elapsed = Math.floor(elapsedSeconds / 60);
  // Overtime or extensions earned before the crash can put elapsed past planned: never negative, bar full.
  const remaining = planned === null ? 0 : Math.max(0, planned - elapsed);
  const progress = planned === null ? 0 : Math.min(1, elapsed / planned);
  const bandwidth = typeof s.bandwidthAtPause === 'number' && Number.isFinite(s.bandwidthAtPause) ? s.bandwidthAtPause : null;
  return {
    mode,
    modeLabel: `${mode} Mode`,
    plannedLine: planned === null ? null : `${planned} min session`,
    elapsedMinutes: elapsed,
    remainingMinutes: remaining,
    progressLine: `${elapsed} min elapsed • ${remaining} min remaining`,
    progress,
    bandwidthLine: bandwidth === null ? null : `Bandwidth: ${roundWhole(bandwidth)}%`,
    appsLine: countLine(s.whitelistedApps, 'app'),
    tabsLine: countLine(s.whitelistedTabs, 'tab'),
  };
}
