import { describe, expect, it, vi } from 'vitest';
import { focusChart, victoryChart, hoursChart } from './chart_specs';
import type { WeekSummary } from './history_rules';

vi.mock('uplot', () => ({ default: { paths: { bars: () => 'bars-path' } } }));
const { chartData, chartOptions, labelStep } = await import('./UPlotChart');

function week(label: string, focus: number, victories: Partial<WeekSummary['victories']> = {}): WeekSummary {
  return {
    monday: 0,
    key: label,
    label,
    focusMinutes: focus,
    victories: { Legend: 0, Good: 0, Minimum: 0, Missed: 0, ...victories },
    flowEfficiency: null,
    calibration: null,
    finalBandwidth: null,
    finalBandwidthSessions: 0,
  };
}

describe('chart options', () => {
  it.each([
    [12, 330, 2],
    [12, 600, 1],
    [24, 680, 2],
    [0, 300, 1],
  ])('%i categories in %i px get a label every %i', (n, width, step) => {
    expect(labelStep(n, width)).toBe(step);
  });

  it('places categories at whole numbers and labels only every step', () => {
    const spec = hoursChart(Array.from({ length: 24 }, (_, h) => h));
    const options = chartOptions(spec, 400, 150);
    expect(options.scales!.x).toMatchObject({ time: false, range: [-0.5, 23.5] });
    const axis = options.axes![0];
    const splits = (axis.splits as () => number[])();
    expect(splits).toHaveLength(24);
    const labels = (axis.values as (u: unknown, s: number[]) => string[])(null, splits);
    expect(labels.slice(0, 4)).toEqual(['00:00', '', '', '03:00']);
    expect(options.series[1]).toMatchObject({ label: 'Flow minutes', paths: 'bars-path', width: 0 });
    expect(chartData(spec)[0]).toEqual(splits);
  });

  it('fits the value range from zero unless the chart fixes one', () => {
    const focus = chartOptions(focusChart([week('a', 90), week('b', 0)]), 300, 150);
    const range = focus.scales!.y!.range as (u: unknown, min: number, max: number) => [number, number];
    expect(range(null, 0, 90)).toEqual([0, 99]);
    expect(range(null, 0, 0)).toEqual([0, 1]);
  });

  it('draws victory stacks tallest first and reads each level out alone', () => {
    const spec = victoryChart([week('a', 0, { Legend: 1, Good: 2, Missed: 1 })]);
    expect(spec.series.map((s) => [s.name, s.values[0], s.shown?.[0]])).toEqual([
      ['Missed', 4, 1],
      ['Minimum', 3, 0],
      ['Good', 3, 2],
      ['Legend', 1, 1],
    ]);
  });
});
