// The page heap soak's figures: samples taken after a forced collection, a least-squares
// slope over them, and heap snapshots reduced to object counts per constructor.

import { fitLine } from '../soak/summary';

export interface HeapSample {
  switches: number;
  session: number;
  pageMinutes: number;
  wallS: number;
  heapUsedKb: number;
  heapTotalKb: number;
  domNodes: number;
  documents: number;
  jsEventListeners: number;
  /** Elements in the document tree (attached nodes only, unlike domNodes). */
  documentElements: number;
}

export function fitPerThousand(samples: readonly HeapSample[]): { heapKb: number; domNodes: number; listeners: number } {
  const per = (pick: (s: HeapSample) => number) => 1000 * fitLine(samples.map((s) => ({ x: s.switches, y: pick(s) }))).slope;
  return { heapKb: per((s) => s.heapUsedKb), domNodes: per((s) => s.domNodes), listeners: per((s) => s.jsEventListeners) };
}

export function formatSamples(samples: readonly HeapSample[]): string {
  if (samples.length === 0) return '(no samples)';
  const stat = (label: string, pick: (s: HeapSample) => number, digits = 0) => {
    const values = samples.map(pick);
    const f = (v: number) => v.toFixed(digits);
    return `${label.padEnd(22)} first ${f(values[0]).padStart(8)}  last ${f(values.at(-1)!).padStart(8)}  min ${f(Math.min(...values)).padStart(8)}  max ${f(Math.max(...values)).padStart(8)}`;
  };
  return [
    `${samples.length} samples, switch ${samples[0].switches} to ${samples.at(-1)!.switches}`,
    stat('JS heap used (KB)', (s) => s.heapUsedKb),
    stat('DOM nodes', (s) => s.domNodes),
    stat('elements in document', (s) => s.documentElements),
    stat('JS event listeners', (s) => s.jsEventListeners),
    stat('documents', (s) => s.documents),
  ].join('\n');
}

interface RawSnapshot {
  snapshot: { meta: { node_fields: string[]; node_types: [string[], ...unknown[]] } };
  nodes: number[];
  strings: string[];
}

/**
 * Counts and self sizes per "type:name" (for objects the name is the constructor). Hidden
 * and synthetic nodes are left out: they are the engine's, not the page's.
 */
export function parseSnapshotCounts(raw: RawSnapshot): Map<string, { count: number; size: number }> {
  const fields = raw.snapshot.meta.node_fields;
  const types = raw.snapshot.meta.node_types[0];
  const width = fields.length;
  const typeAt = fields.indexOf('type');
  const nameAt = fields.indexOf('name');
  const sizeAt = fields.indexOf('self_size');
  const counts = new Map<string, { count: number; size: number }>();
  for (let i = 0; i < raw.nodes.length; i += width) {
    const type = types[raw.nodes[i + typeAt]];
    if (type === 'hidden' || type === 'synthetic') continue;
    let name = raw.strings[raw.nodes[i + nameAt]];
    // Strings and code are named by their content; one bucket each is enough.
    if (type === 'string' || type === 'concatenated string' || type === 'sliced string' || type === 'code' || type === 'number') name = '';
    if (name.length > 60) name = name.slice(0, 57) + '...';
    const key = `${type}:${name}`;
    const entry = counts.get(key) ?? { count: 0, size: 0 };
    entry.count++;
    entry.size += raw.nodes[i + sizeAt];
    counts.set(key, entry);
  }
  return counts;
}

/** What the page's script made: objects by constructor, closures by function name, arrays. */
export const PAGE_KINDS = (key: string) => key.startsWith('object:') || key.startsWith('closure:') || key.startsWith('array:');

export function diffCounts(
  before: Map<string, { count: number; size: number }>,
  after: Map<string, { count: number; size: number }>,
  top: number,
  only: (key: string) => boolean = () => true,
): string {
  const keys = new Set([...before.keys(), ...after.keys()].filter(only));
  const rows = [...keys].map((key) => {
    const a = before.get(key) ?? { count: 0, size: 0 };
    const b = after.get(key) ?? { count: 0, size: 0 };
    return { key, count: b.count - a.count, size: b.size - a.size, countAfter: b.count };
  });
  rows.sort((x, y) => Math.abs(y.size) - Math.abs(x.size) || Math.abs(y.count) - Math.abs(x.count));
  const total = (m: Map<string, { count: number; size: number }>) =>
    [...m.entries()].filter(([key]) => only(key)).map(([, v]) => v).reduce((t, v) => ({ count: t.count + v.count, size: t.size + v.size }), { count: 0, size: 0 });
  const [tb, ta] = [total(before), total(after)];
  return [
    `  all: ${tb.count} -> ${ta.count} objects, ${(tb.size / 1024).toFixed(0)} -> ${(ta.size / 1024).toFixed(0)} KB`,
    ...rows
      .slice(0, top)
      .filter((r) => r.count !== 0 || r.size !== 0)
      .map((r) => `  ${r.key.padEnd(60)} ${String(r.count > 0 ? `+${r.count}` : r.count).padStart(8)} objects (now ${r.countAfter}), ${(r.size / 1024).toFixed(1).padStart(8)} KB`),
  ].join('\n');
}
