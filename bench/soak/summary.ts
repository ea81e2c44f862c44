import type { LoadAverage, ProcessSample } from './proc_sample';

// The soak's figures, from the samples taken once a minute: memory per process at the
// start, at the end and at its extremes, how fast the resident memory grows once the
// program has settled, and how much CPU each minute took. A web process's memory climbs
// between garbage collections and falls at each, so a straight line through every sample
// says little: the floors (the least memory per window, and the memory right after each
// collection) and their trend say whether what remains after collecting grows.

export interface Row extends ProcessSample {
  /** Seconds since the session started being driven. */
  elapsedS: number;
  load: LoadAverage;
}

export const CSV_HEADER = 'time,elapsed_s,process,pid,rss_kb,pss_kb,cpu_s,load1,load5,load15,anon_kb';
// What the soak wrote before it recorded the anonymous memory; still read back.
const CSV_HEADER_WITHOUT_ANON = 'time,elapsed_s,process,pid,rss_kb,pss_kb,cpu_s,load1,load5,load15';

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
    row.anonKb ?? '',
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
  return fitLine(points).slope;
}

/**
 * Least-squares line with the standard error of its slope (NaN with fewer than three
 * points, where the scatter about the line cannot be told).
 */
export function fitLine(points: readonly { x: number; y: number }[]): { slope: number; slopeSe: number } {
  const n = points.length;
  if (n < 2) return { slope: NaN, slopeSe: NaN };
  const mx = points.reduce((s, p) => s + p.x, 0) / n;
  const my = points.reduce((s, p) => s + p.y, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (const p of points) {
    sxy += (p.x - mx) * (p.y - my);
    sxx += (p.x - mx) ** 2;
  }
  if (sxx === 0) return { slope: NaN, slopeSe: NaN };
  const b = sxy / sxx;
  if (n < 3) return { slope: b, slopeSe: NaN };
  const ssr = points.reduce((s, p) => s + (p.y - my - b * (p.x - mx)) ** 2, 0);
  return { slope: b, slopeSe: Math.sqrt(ssr / (n - 2) / sxx) };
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
  /** NaN where the samples carry no anonymous memory. */
  anonFirstMb: number;
  anonLastMb: number;
  /** Linear fit of the anonymous memory from `settleS` on: the growth that eviction cannot hide or fake. */
  anonGrowthMbPerHour: number;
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
    const anon = mine.map((r) => r.anonKb ?? NaN);
    const later = mine.filter((r) => r.elapsedS >= settleS);
    const settled = later.map((r) => ({ x: r.elapsedS / 3600, y: mb(r.rssKb) }));
    const settledAnon = later.filter((r) => r.anonKb !== null).map((r) => ({ x: r.elapsedS / 3600, y: mb(r.anonKb!) }));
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
      anonFirstMb: mb(anon[0]),
      anonLastMb: mb(anon.at(-1)!),
      anonGrowthMbPerHour: slope(settledAnon),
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
    anonKb: group.some((r) => r.anonKb === null) ? null : group.reduce((s, r) => s + (r.anonKb ?? 0), 0),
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
    'anon first',
    'last',
    'anon MB/h',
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
    f(s.anonFirstMb),
    f(s.anonLastMb),
    f(s.anonGrowthMbPerHour, 2),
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

export interface Floor {
  /** Seconds since the start of the soak of the sample that is the floor. */
  atS: number;
  rssMb: number;
  pssMb: number;
}

export interface FloorSummary {
  label: string;
  windowS: number;
  /** The sample with the least RSS in each window from `settleS` on (the last sample joins the last window). */
  windows: Floor[];
  /**
   * Least PSS per window, separately. PSS also moves when other processes on the machine
   * start or stop sharing the same library pages, so its floors jump with them.
   */
  pssWindows: Floor[];
  windowRss: { slope: number; slopeSe: number };
  /**
   * A line through every sample of the later half of the run: memory that settles (caches
   * filling, code compiled once) climbs early and levels off, which one line over the whole
   * run does not show; a leak keeps its slope. Only as good as the saw is shallow.
   */
  laterRss: { slope: number; slopeSe: number };
  windowPss: { slope: number; slopeSe: number };
  /**
   * Samples right after RSS fell by at least `dropMb` (8 MB: deeper than a few minutes of
   * climbing) from the one before: the collections' floors.
   */
  drops: (Floor & { fellMb: number })[];
  dropRss: { slope: number; slopeSe: number };
  /** Median over the windows of max - min RSS: how deep the saw's teeth are. */
  sawMb: number;
}

/**
 * The floors of one process's memory. Slopes are MB per hour; a slope counts as beyond
 * noise when it is more than twice its standard error (with so few points this is a rough
 * test, and it cannot tell a line from the start of a curve that levels off later).
 */
export function floors(rows: readonly Row[], label: string, options: { windowS?: number; settleS?: number; dropMb?: number } = {}): FloorSummary {
  const windowS = options.windowS ?? 600;
  const settleS = options.settleS ?? 300;
  const dropMb = options.dropMb ?? 8;
  const mine = rows.filter((r) => r.label === label).sort((a, b) => a.elapsedS - b.elapsedS);
  const settled = mine.filter((r) => r.elapsedS >= settleS);
  const asFloor = (r: Row): Floor => ({ atS: r.elapsedS, rssMb: mb(r.rssKb), pssMb: r.pssKb === null ? NaN : mb(r.pssKb) });
  const groups = new Map<number, Row[]>();
  const windowOf = (r: Row) => Math.floor((r.elapsedS - settleS) / windowS);
  const last = settled.at(-1);
  // A last window shorter than half the others (often the last sample alone) is too short
  // to have a floor of its own: it joins the one before.
  const short = last !== undefined && windowOf(last) > 0 && last.elapsedS - settleS - windowOf(last) * windowS < windowS / 2;
  for (const r of settled) {
    const w = short && windowOf(r) === windowOf(last) ? windowOf(r) - 1 : windowOf(r);
    groups.set(w, [...(groups.get(w) ?? []), r]);
  }
  const least = (group: Row[], pick: (r: Row) => number) => group.reduce((a, b) => (pick(b) < pick(a) ? b : a));
  const windows = [...groups.values()].map((g) => asFloor(least(g, (r) => r.rssKb)));
  const pssWindows = [...groups.values()].filter((g) => g.every((r) => r.pssKb !== null)).map((g) => asFloor(least(g, (r) => r.pssKb!)));
  const drops: (Floor & { fellMb: number })[] = [];
  for (let i = 1; i < mine.length; i++) {
    const fell = mb(mine[i - 1].rssKb - mine[i].rssKb);
    if (fell >= dropMb && mine[i].pid === mine[i - 1].pid) drops.push({ ...asFloor(mine[i]), fellMb: fell });
  }
  const perHour = (points: Floor[], pick: (f: Floor) => number) => {
    const fit = fitLine(points.map((f) => ({ x: f.atS / 3600, y: pick(f) })));
    return fit;
  };
  const saws = [...groups.values()].map((g) => mb(Math.max(...g.map((r) => r.rssKb)) - Math.min(...g.map((r) => r.rssKb))));
  return {
    label,
    windowS,
    windows,
    pssWindows,
    windowRss: perHour(windows, (f) => f.rssMb),
    laterRss: perHour(
      mine.filter((r) => r.elapsedS >= mine.at(-1)!.elapsedS / 2).map(asFloor),
      (f) => f.rssMb,
    ),
    windowPss: perHour(pssWindows, (f) => f.pssMb),
    drops,
    dropRss: perHour(drops, (f) => f.rssMb),
    sawMb: median(saws),
  };
}

function trend(fit: { slope: number; slopeSe: number }): string {
  if (!Number.isFinite(fit.slope)) return 'n/a';
  if (!Number.isFinite(fit.slopeSe)) return `${f(fit.slope, 1)} MB/h (too few points to judge)`;
  const beyond = Math.abs(fit.slope) > 2 * fit.slopeSe;
  return `${f(fit.slope, 1)} ± ${f(fit.slopeSe, 1)} MB/h (${beyond ? 'beyond noise' : 'within noise'})`;
}

export function formatFloors(summary: FloorSummary): string {
  const at = (floor: Floor) => `${f(floor.rssMb)}@${Math.round(floor.atS / 60)}`;
  const atPss = (floor: Floor) => `${f(floor.pssMb)}@${Math.round(floor.atS / 60)}`;
  const lines = [
    `${summary.label}: floors per ${summary.windowS / 60} min (MB@minute); saw's teeth (median max - min in a window) ${f(summary.sawMb)} MB`,
    `  least RSS   ${summary.windows.map(at).join('  ')}  -> ${trend(summary.windowRss)}`,
    `  every sample of the later half -> ${trend(summary.laterRss)}`,
    `  least PSS   ${summary.pssWindows.map(atPss).join('  ')}  -> ${trend(summary.windowPss)}`,
    summary.drops.length === 0
      ? '  no collection seen (no fall of RSS between two samples)'
      : `  after falls ${summary.drops.map((d) => `${at(d)} (-${f(d.fellMb)})`).join('  ')}  -> ${trend(summary.dropRss)}`,
  ];
  return lines.join('\n');
}

/** Reads a CSV the soak wrote back into rows. */
export function parseCsv(text: string): Row[] {
  const [header, ...lines] = text.trim().split('\n');
  if (header !== CSV_HEADER && header !== CSV_HEADER_WITHOUT_ANON) throw new Error(`not a soak CSV: ${header}`);
  return lines.map((line) => {
    const [, elapsed, label, pid, rss, pss, cpu, one, five, fifteen, anon] = line.split(',');
    return {
      elapsedS: Number(elapsed),
      label,
      pid: Number(pid),
      rssKb: Number(rss),
      pssKb: pss === '' ? null : Number(pss),
      anonKb: anon === undefined || anon === '' ? null : Number(anon),
      cpuSeconds: Number(cpu),
      load: { one: Number(one), five: Number(five), fifteen: Number(fifteen) },
    };
  });
}

/**
 * One collection of a JavaScriptCore heap, as the web process prints it when started with
 * JSC_logGC=1: "[GC<vm>: START M <before>kb => FullCollection, ..." opens it and a line
 * ending "=> <after>kb, p=..., cycle ...ms END]" closes it. Several VMs (the web process's
 * page, the UI process's) print into the same output; their lines interleave.
 */
export interface JscCollection {
  vm: string;
  kind: 'full' | 'eden';
  beforeKb: number;
  afterKb: number;
}

/** Reads collections from output fed to it in pieces; a collection may open in one piece and close in the next. */
export class JscCollector {
  private readonly open = new Map<string, { kind: 'full' | 'eden'; beforeKb: number }>();

  feed(lines: readonly string[]): JscCollection[] {
    const done: JscCollection[] = [];
    for (const line of lines) {
      const start = /^\[GC<([^>]+)>: START \S+ (\d+)kb => (Full|Eden)Collection/.exec(line);
      if (start) {
        this.open.set(start[1], { kind: start[3] === 'Full' ? 'full' : 'eden', beforeKb: Number(start[2]) });
        continue;
      }
      const end = /^\[GC<([^>]+)>: .*=> (\d+)kb, p=.* END\]$/.exec(line);
      const opened = end ? this.open.get(end[1]) : undefined;
      if (end && opened) {
        this.open.delete(end[1]);
        done.push({ vm: end[1], kind: opened.kind, beforeKb: opened.beforeKb, afterKb: Number(end[2]) });
      }
    }
    return done;
  }
}

export function parseJscCollections(lines: readonly string[]): JscCollection[] {
  return new JscCollector().feed(lines);
}

export const JSC_CSV_HEADER = 'elapsed_s,vm,full_gcs,eden_gcs,last_full_after_kb,min_full_after_kb,max_before_kb';

/** One line per VM that collected since the previous sample: the collections of that minute. */
export function jscCsvLines(elapsedS: number, collections: readonly JscCollection[]): string[] {
  const vms = [...new Set(collections.map((c) => c.vm))];
  return vms.map((vm) => {
    const mine = collections.filter((c) => c.vm === vm);
    const full = mine.filter((c) => c.kind === 'full');
    return [
      elapsedS.toFixed(1),
      vm,
      full.length,
      mine.length - full.length,
      full.at(-1)?.afterKb ?? '',
      full.length > 0 ? Math.min(...full.map((c) => c.afterKb)) : '',
      Math.max(...mine.map((c) => c.beforeKb)),
    ].join(',');
  });
}

/**
 * The JavaScript heap of the busiest VM (the one that collected most, the page's) after
 * each full collection, with its trend in MB per hour from `settleS` on.
 */
export function jscHeapTrend(
  points: readonly { elapsedS: number; collection: JscCollection }[],
  settleS = 300,
): string {
  if (points.length === 0) return 'JavaScriptCore: no collections logged (start with JSC_logGC=1)';
  const counts = new Map<string, number>();
  for (const p of points) counts.set(p.collection.vm, (counts.get(p.collection.vm) ?? 0) + 1);
  const vm = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
  const full = points.filter((p) => p.collection.vm === vm && p.collection.kind === 'full');
  const settled = full.filter((p) => p.elapsedS >= settleS);
  const fit = fitLine(settled.map((p) => ({ x: p.elapsedS / 3600, y: p.collection.afterKb / 1024 })));
  const after = full.map((p) => p.collection.afterKb / 1024);
  const eden = points.filter((p) => p.collection.vm === vm && p.collection.kind === 'eden').length;
  return [
    `JavaScriptCore heap of the page's VM (${vm}): ${full.length} full and ${eden} eden collections`,
    full.length === 0
      ? '  no full collection'
      : `  after full collections: first ${f(after[0])}, last ${f(after.at(-1)!)}, min ${f(Math.min(...after))}, max ${f(Math.max(...after))} MB; ` +
        `from minute ${settleS / 60} on ${trend(fit)}`,
  ].join('\n');
}
