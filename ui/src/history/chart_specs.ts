// The history panel's charts as plain descriptions: categories along the bottom, one or
// more series of values, and how to read them. The chart component draws them with
// uPlot; the same description gives the table a screen reader reads instead.

import type { VictoryLevel } from '../api/records';
import { historyColours, palette } from '../theme/tokens';
import { stackedVictories, VICTORY_ORDER, type WeekSummary } from './history_rules';

export interface ChartSeries {
  name: string;
  colour: string;
  kind: 'bars' | 'line';
  /** What is drawn; null leaves a gap. */
  values: (number | null)[];
  /** What is read out for each category, when it differs from what is drawn (stacks). */
  shown?: (number | null)[];
}

export interface ChartSpec {
  /** The chart's title, also its accessible name. */
  title: string;
  /** One sentence of what the chart answers. */
  description: string;
  categories: string[];
  series: ChartSeries[];
  unit: string;
  /** Fixed value range, or null to fit the data (from 0). */
  range: [number, number] | null;
}

export const victoryColours: Record<VictoryLevel, string> = {
  Legend: palette.amber400,
  Good: palette.emerald500,
  Minimum: palette.sky400,
  Missed: palette.zinc600,
};

export function focusChart(weeks: WeekSummary[]): ChartSpec {
  return {
    title: 'Focus minutes per week',
    description: 'Minutes of work and flow in each week’s sessions.',
    categories: weeks.map((w) => w.label),
    series: [{ name: 'Focus minutes', colour: historyColours.focus, kind: 'bars', values: weeks.map((w) => w.focusMinutes) }],
    unit: 'min',
    range: null,
  };
}

export function victoryChart(weeks: WeekSummary[]): ChartSpec {
  const stacks = stackedVictories(weeks);
  return {
    title: 'Victory levels per week',
    description: 'How each finished session ended, stacked from Legend at the bottom to Missed on top.',
    categories: weeks.map((w) => w.label),
    // Drawn tallest first so each shorter stack covers the one behind it.
    series: stacks.map(({ level, tops }) => ({
      name: level,
      colour: victoryColours[level],
      kind: 'bars' as const,
      values: tops,
      shown: weeks.map((w) => w.victories[level]),
    })),
    unit: 'sessions',
    range: null,
  };
}

export function flowChart(weeks: WeekSummary[]): ChartSpec {
  return {
    title: 'Flow efficiency per week',
    description: 'Share of session time spent in flow, weighted by session length.',
    categories: weeks.map((w) => w.label),
    series: [
      {
        name: 'Flow efficiency',
        colour: historyColours.flow,
        kind: 'line',
        values: weeks.map((w) => (w.flowEfficiency === null ? null : Math.round(w.flowEfficiency * 10) / 10)),
      },
    ],
    unit: '%',
    range: [0, 100],
  };
}

export function calibrationChart(weeks: WeekSummary[]): ChartSpec {
  return {
    title: 'Calibration and final bandwidth',
    description: 'The week’s mean morning calibration beside the mean bandwidth its sessions ended with.',
    categories: weeks.map((w) => w.label),
    series: [
      {
        name: 'Calibration',
        colour: historyColours.calibration,
        kind: 'line',
        values: weeks.map((w) => (w.calibration === null ? null : Math.round(w.calibration))),
      },
      {
        name: 'Final bandwidth',
        colour: historyColours.bandwidth,
        kind: 'line',
        values: weeks.map((w) => (w.finalBandwidth === null ? null : Math.round(w.finalBandwidth))),
      },
    ],
    unit: 'points',
    range: [0, 100],
  };
}

export function hoursChart(hours: number[]): ChartSpec {
  return {
    title: 'Best hours',
    description: 'Minutes of flow by the hour the session started.',
    categories: hours.map((_, hour) => `${String(hour).padStart(2, '0')}:00`),
    series: [{ name: 'Flow minutes', colour: historyColours.flow, kind: 'bars', values: hours.map((m) => Math.round(m)) }],
    unit: 'min',
    range: null,
  };
}

/** The value read out for one category of one series. */
export function shownValue(series: ChartSeries, index: number): number | null {
  return (series.shown ?? series.values)[index] ?? null;
}

/** True when no series has anything to draw. */
export function isEmptyChart(spec: ChartSpec): boolean {
  return spec.series.every((s) => s.values.every((v) => v === null || v === 0));
}

export { VICTORY_ORDER };
