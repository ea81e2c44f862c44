import { useLayoutEffect, useRef } from 'react';
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import { fonts, historyColours } from '../theme/tokens';
import type { ChartSpec } from './chart_specs';
import { measureSince, now } from './history_timing';

export interface UPlotChartProps {
  spec: ChartSpec;
  width: number;
  height: number;
  /** Told once the chart has drawn for the first time (or could not draw at all). */
  onDrawn?: () => void;
}

const AXIS_FONT = `11px ${fonts.body}`;
/** Room one category label needs along the bottom. */
const LABEL_SPACE = 40;

/** Every how many categories a label is written, so that labels never overlap. */
export function labelStep(categories: number, plotWidth: number): number {
  if (categories <= 0 || plotWidth <= 0) return 1;
  return Math.max(1, Math.ceil((categories * LABEL_SPACE) / plotWidth));
}

/** uPlot's options for a chart description: categories at 0, 1, 2 … along x. */
export function chartOptions(spec: ChartSpec, width: number, height: number): uPlot.Options {
  const n = spec.categories.length;
  const indices = spec.categories.map((_, i) => i);
  const step = labelStep(n, width - 50);
  return {
    width,
    height,
    legend: { show: false },
    cursor: { drag: { x: false, y: false }, points: { show: false } },
    scales: {
      x: { time: false, range: [-0.5, n - 0.5] },
      y: {
        range: spec.range
          ? spec.range
          : (_u: uPlot, _min: number, max: number): uPlot.Range.MinMax => [0, max > 0 ? Math.ceil((max * 11) / 10) : 1],
      },
    },
    axes: [
      {
        stroke: historyColours.axis,
        font: AXIS_FONT,
        grid: { show: false },
        ticks: { show: false },
        splits: () => indices,
        values: (_u, splits) => splits.map((i) => (i % step === 0 ? (spec.categories[i] ?? '') : '')),
        size: 28,
      },
      {
        stroke: historyColours.axis,
        font: AXIS_FONT,
        grid: { stroke: historyColours.grid, width: 1 },
        ticks: { show: false },
        size: 42,
      },
    ],
    series: [
      {},
      ...spec.series.map(
        (s): uPlot.Series => ({
          label: s.name,
          stroke: s.colour,
          fill: s.kind === 'bars' ? s.colour : undefined,
          width: s.kind === 'line' ? 2 : 0,
          paths: s.kind === 'bars' ? uPlot.paths.bars!({ size: [0.7, 36] }) : undefined,
          points: { show: s.kind === 'line', size: 6, fill: s.colour, stroke: s.colour },
          spanGaps: false,
        }),
      ),
    ],
  };
}

export function chartData(spec: ChartSpec): uPlot.AlignedData {
  return [spec.categories.map((_, i) => i), ...spec.series.map((s) => s.values)];
}

/**
 * Draws a chart description once on a canvas; a new description or size draws it again.
 * Nothing animates, so after the first frame the chart costs nothing. The chart is drawn
 * before the browser paints the card (a layout effect), so the panel appears with its
 * charts in one frame instead of empty cards followed by the charts a frame later. It is
 * built and drawn in one go (uPlot would otherwise draw in a microtask after all the
 * charts were built), so the measure "chart:<title>" in the page's performance timeline is
 * this chart's own cost; `onDrawn` is told after that first drawing.
 */
export function UPlotChart({ spec, width, height, onDrawn }: UPlotChartProps) {
  const host = useRef<HTMLDivElement>(null);
  // The latest callback, so that a new function from the parent does not draw the chart again.
  const drawn = useRef(onDrawn);
  drawn.current = onDrawn;
  useLayoutEffect(() => {
    const element = host.current;
    if (!element) return;
    const started = now();
    let plot: uPlot | null = null;
    try {
      plot = new uPlot(chartOptions(spec, width, height), chartData(spec), (self, init) => {
        element.appendChild(self.root);
        self.batch(init);
      });
      measureSince(`chart:${spec.title}`, started);
    } catch (error) {
      // Without a canvas (a page that cannot draw) the table beside the chart still
      // carries every value.
      console.warn('[History] Chart not drawn:', spec.title, error);
    }
    drawn.current?.();
    return () => plot?.destroy();
  }, [spec, width, height]);
  return <div ref={host} aria-hidden="true" style={{ width, height }} />;
}
