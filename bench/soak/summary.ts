import type { LoadAverage, ProcessSample } from './proc_sample';

// The soak's figures, from the samples taken once a minute: memory per process at the
// start, at the end and at its extremes, how fast the resident memory grows once the
// program has settled, and how much CPU each minute took.

export interface Row extends ProcessSample {
  /** Seconds since the session started being driven. */
  elapsedS: number;
  load: LoadAverage;
}

export const CSV_HEADER = 'time,elapsed_s,process,pid,rss_kb,pss_kb,cpu_s,load1,load5,load15';

export function csvLine(time: Date, row: Row): string {
  return [
    time.toISOString(),
    row.elapsedS.toFixed(1),
    row.label,
    row.pid,
    row.rssKb,
    row.pssKb ?? '',
    row.cpuSeconds.toFixed(2),
    row.load.one,
    row.load.five,
    row.load.fifteen,
  ].join(',');
}

export function median(values: readonly number[]): number {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** Least-squares slope of y over x; NaN with fewer than two distinct x. */
export function slope(points: readonly { x: number; y: number }[]): number {
  const n = points.length;
  if (n < 2) return NaN;
  const mx = points.reduce((s, p) => s + p.x, 0) / n;
  const my = points.reduce((s, p) => s + p.y, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (const p of points) {
    sxy += (p.x - mx) * (p.y - my);
    sxx += (p.x - mx) ** 2;
  }
  return sxx === 0 ? NaN : sxy / sxx;
}

export interface ProcessSummary {
  label: string;
  samples: number;
  /** How many different pids carried this label (more than one: the process was replaced). */
  pids: number;
  rssFirstMb: number;
  rssLastMb: number;
  rssMinMb: number;
  rssMaxMb: number;
  pssFirstMb: number;
  pssLastMb: number;
  /** Linear fit over the samples from `settleS` on; NaN with fewer than two of them. */
  rssGrowthMbPerHour: number;
  /** CPU time over wall time between consecutive samples of the same pid, in per cent of one core. */
  cpuPctMedian: number;
  cpuPctMax: number;
}

const mb = (kb: number) => kb / 1024;

export function summarise(rows: readonly Row[], settleS = 300): ProcessSummary[] {
  const labels = [...new Set(rows.map((r) => r.label))];
  return labels.map((label) => {
    const mine = rows.filter((r) => r.label === label).sort((a, b) => a.elapsedS - b.elapsedS);
    const rss = mine.map((r) => r.rssKb);
    const pss = mine.map((r) => r.pssKb ?? NaN);
    const cpu: number[] = [];
    for (let i = 1; i < mine.length; i++) {
      const [a, b] = [mine[i - 1], mine[i]];
      if (a.pid === b.pid && b.elapsedS > a.elapsedS) cpu.push((100 * (b.cpuSeconds - a.cpuSeconds)) / (b.elapsedS - a.elapsedS));
    }
    const settled = mine.filter((r) => r.elapsedS >= settleS).map((r) => ({ x: r.elapsedS / 3600, y: mb(r.rssKb) }));
    return {
      label,
      samples: mine.length,
      pids: new Set(mine.map((r) => r.pid)).size,
      rssFirstMb: mb(rss[0]),
      rssLastMb: mb(rss.at(-1)!),
      rssMinMb: mb(Math.min(...rss)),
      rssMaxMb: mb(Math.max(...rss)),
      pssFirstMb: mb(pss[0]),
      pssLastMb: mb(pss.at(-1)!),
      rssGrowthMbPerHour: slope(settled),
      cpuPctMedian: median(cpu),
      cpuPctMax: cpu.length > 0 ? Math.max(...cpu) : NaN,
    };
  });
}

/**
 * The sum over every process at each sample time, as one more "process": PSS adds up to
 * what the program costs the machine (RSS counts shared pages once per process).
 */
export function totals(rows: readonly Row[], label = 'all (sum)'): Row[] {
  const byTime = new Map<number, Row[]>();
  for (const row of rows) byTime.set(row.elapsedS, [...(byTime.get(row.elapsedS) ?? []), row]);
  return [...byTime.entries()].map(([elapsedS, group]) => ({
    label,
    // The sum keeps its identity while the set of processes does; a replaced helper breaks the CPU series.
    pid: group.reduce((s, r) => s + r.pid, 0),
    elapsedS,
    rssKb: group.reduce((s, r) => s + r.rssKb, 0),
    pssKb: group.some((r) => r.pssKb === null) ? null : group.reduce((s, r) => s + (r.pssKb ?? 0), 0),
    cpuSeconds: group.reduce((s, r) => s + r.cpuSeconds, 0),
    load: group[0].load,
  }));
}

const f = (value: number, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : 'n/a');

export function formatTable(summaries: readonly ProcessSummary[]): string {
  const header = [
    'process',
    'n',
    'pids',
    'RSS first',
    'last',
    'min',
    'max',
    'PSS first',
    'last',
    'RSS MB/h',
    'CPU% med',
    'max',
  ];
  const lines = summaries.map((s) => [
    s.label,
    String(s.samples),
    String(s.pids),
    f(s.rssFirstMb),
    f(s.rssLastMb),
    f(s.rssMinMb),
    f(s.rssMaxMb),
    f(s.pssFirstMb),
    f(s.pssLastMb),
    f(s.rssGrowthMbPerHour, 2),
    f(s.cpuPctMedian, 2),
    f(s.cpuPctMax, 2),
  ]);
  const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
  const pad = (cells: string[]) => cells.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ');
  return [pad(header), ...lines.map(pad)].join('\n');
}

export function loadLine(rows: readonly Row[]): string {
  const byTime = new Map<number, LoadAverage>();
  for (const row of rows) byTime.set(row.elapsedS, row.load);
  const ones = [...byTime.values()].map((l) => l.one);
  return `load average (1 min) over the samples: min ${f(Math.min(...ones), 2)}, median ${f(median(ones), 2)}, max ${f(Math.max(...ones), 2)}`;
}
