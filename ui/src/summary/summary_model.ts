// What "The Game Tape" shows of an ended session: every figure is read from the session
// record and the session's counters; only the three point values are rounded.

import type { SessionRecord, TimelineState } from '../api/records';
import type { TelemetryCounters } from '../scoring/telemetry_stats';
import { roundTenth } from '../scoring/weights';
import { accents, palette, timelineColours, type AccentName } from '../theme/tokens';

/** The counters the summary reads; any of them, or the whole object, may be missing. */
export type SummaryCounters = Partial<
  Pick<
    TelemetryCounters,
    | 'totalPenaltyPoints'
    | 'totalBonusPoints'
    | 'offenseCount'
    | 'resetRitualsCompleted'
    | 'interventionReturnedCount'
    | 'interventionProceededCount'
    | 'interventionCount'
    | 'flowAchievedCount'
    | 'offensesByCategory'
  >
>;

/** A missing or unreadable counter counts as 0. */
function counter(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

// ---- timeline --------------------------------------------------------------------------

export interface TimelineSegment {
  state: TimelineState | string;
  /** Share of the bar, 0–100. */
  widthPercent: number;
  colour: string;
  title: string;
}

export interface TimelineView {
  segments: TimelineSegment[];
  /** The right-hand label, e.g. "45m". */
  scaleLabel: string;
}

export function timelineColour(state: string): string {
  return (timelineColours as Record<string, string>)[state] ?? timelineColours.reset;
}

/**
 * Blocks laid out against the actual duration (1 minute when the record has none). A
 * session that lasted 0 minutes has nothing to lay out against, so its bar stays empty
 * rather than dividing by zero.
 */
export function timelineView(record: Pick<SessionRecord, 'actualDurationMinutes' | 'timelineBlocks'>): TimelineView {
  const actual = record.actualDurationMinutes;
  const scale = typeof actual === 'number' && Number.isFinite(actual) ? actual : 1;
  const blocks = Array.isArray(record.timelineBlocks) ? record.timelineBlocks : [];
  const segments =
    scale > 0
      ? blocks.map((block) => ({
          state: block.state,
          widthPercent: Math.min(100, Math.max(0, ((block.end - block.start) / scale) * 100)),
          colour: timelineColour(block.state),
          title: `${block.state}: ${block.start}-${block.end} min`,
        }))
      : [];
  return { segments, scaleLabel: `${scale}m` };
}

// ---- tiles -----------------------------------------------------------------------------

const MODE_ACCENT: Record<string, AccentName> = { Zen: 'emerald', Flow: 'cyan', Legend: 'red' };

/** The summary's own mode accents: Zen emerald, Flow cyan, Legend red. */
export function summaryModeAccent(mode: string | null | undefined) {
  return accents[MODE_ACCENT[mode ?? ''] ?? 'emerald'];
}

export interface TileFigures {
  modeLabel: string;
  victory: string;
  flowEfficiency: string;
  streak: string;
  distractions: string;
  interventions: string;
}

export function tileFigures(record: SessionRecord): TileFigures {
  return {
    modeLabel: `${record.mode} Mode`,
    victory: record.victoryLevel ?? '—',
    flowEfficiency: `${record.flowEfficiency ?? 0}%`,
    streak: `${counter(record.longestStreakMinutes)}m`,
    distractions: String(counter(record.distractionAttempts)),
    interventions: String(counter(record.interventionsUsed)),
  };
}

// ---- bandwidth impact ------------------------------------------------------------------

export interface ImpactFigures {
  /** "-12.5" */
  penalties: string;
  /** "+3.0" */
  bonuses: string;
  /** "-9.5", "+0.0" */
  net: string;
  netColour: string;
  /** "1 offense", "2 offenses", or null with no offense. */
  offenseLine: string | null;
  /** Up to three chips: "2 reset", "1 return", "1 flow". */
  bonusChips: string[];
  /**
   * Whether the counters carry the point totals at all. A session read back from the store
   * keeps its offenses but not its penalty and bonus points; its zeros would be made up.
   */
  pointsKnown: boolean;
}

function tenth(value: number): string {
  return roundTenth(value).toFixed(1);
}

export function impactFigures(stats: SummaryCounters | null | undefined): ImpactFigures {
  const s = stats ?? {};
  // The counters keep penalties as amounts; the sign belongs to the label.
  const penalty = Math.abs(counter(s.totalPenaltyPoints));
  const bonus = counter(s.totalBonusPoints);
  // The sign is taken from the rounded difference: 0.3 − 0.1 − 0.2 is a hair below zero in
  // binary and must still read a green "+0.0".
  const net = roundTenth(bonus - penalty);
  const offenses = counter(s.offenseCount);
  const chips: Array<[number, string]> = [
    [counter(s.resetRitualsCompleted), 'reset'],
    [counter(s.interventionReturnedCount), 'return'],
    [counter(s.flowAchievedCount), 'flow'],
  ];
  return {
    penalties: `-${tenth(penalty)}`,
    bonuses: `+${tenth(bonus)}`,
    net: `${net >= 0 ? '+' : ''}${net.toFixed(1)}`,
    netColour: net >= 0 ? palette.emerald400 : palette.red400,
    offenseLine: offenses > 0 ? `${offenses} offense${offenses === 1 ? '' : 's'}` : null,
    bonusChips: chips.filter(([n]) => n > 0).map(([n, word]) => `${n} ${word}`),
    pointsKnown: s.totalPenaltyPoints !== undefined || s.totalBonusPoints !== undefined,
  };
}

// ---- interventions and offenses --------------------------------------------------------

export interface InterventionResponse {
  returned: number;
  proceeded: number;
}

/** Shown only when an intervention screen appeared at all. */
export function interventionResponse(stats: SummaryCounters | null | undefined): InterventionResponse | null {
  const s = stats ?? {};
  if (counter(s.interventionCount) <= 0) return null;
  return { returned: counter(s.interventionReturnedCount), proceeded: counter(s.interventionProceededCount) };
}

export interface OffenseChip {
  category: string;
  label: string;
  count: number;
}

/** One chip per category, most frequent first; "social_media" reads "social media". */
export function offenseChips(stats: SummaryCounters | null | undefined): OffenseChip[] {
  const map = stats?.offensesByCategory;
  if (!map || typeof map !== 'object') return [];
  return Object.keys(map)
    .map((category) => ({ category, label: category.replace(/_/g, ' '), count: counter(map[category]) }))
    .sort((a, b) => b.count - a.count);
}
