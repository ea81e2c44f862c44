// The idle bar's warm-up of the history panel (see history_warmup.ts): the panel itself,
// drawn once off screen from a few made-up sessions and thrown away. A chart drawn on its
// own was not enough: most of what the first open paid beyond the second was the panel's
// first layout (its fonts at each size and weight, its form controls, its styles), which
// only drawing the panel itself warms.

import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { SessionMode, VictoryLevel } from '../api/records';
import type { HistoryRow, HistorySnapshot } from '../api/shell';
import { HistoryPanel } from './HistoryPanel';
import { dayDate, systemLocal, workdayOf, type ToLocal } from './history_rules';
import type { HistorySource } from './history_source';
import { pauseTimeline } from './history_timing';

const DAY_MS = 86_400_000;
/** The longest the warm-up waits for the panel to draw before it gives up and cleans up. */
export const WARMUP_PANEL_TIMEOUT_MS = 3000;

function madeUpRow(id: string, startMs: number, mode: SessionMode, victory: VictoryLevel, finalBandwidth: number | null): HistoryRow {
  return [
    id,
    new Date(startMs).toISOString(),
    30,
    mode,
    'Warm-up',
    victory,
    50,
    [0, 15, 'flow', 15, 20, 'distracted', 20, 30, 'working'],
    ['video'],
    [],
    [],
    { Browser: 1 },
    { 'example.com': 1 },
    finalBandwidth,
  ];
}

/**
 * A few sessions in the last weeks before `nowMs`, with counters, calibrations and a final
 * bandwidth: enough for every part of the overview to draw (all five charts, the heat-map,
 * the distraction lists and the session list).
 */
export function warmupSnapshot(nowMs: number, toLocal: ToLocal = systemLocal): HistorySnapshot {
  const starts = [2, 9, 16].map((days) => nowMs - days * DAY_MS);
  const sessions = [
    madeUpRow('warm-up-0', starts[0], 'Flow', 'Good', 60),
    madeUpRow('warm-up-1', starts[1], 'Flow', 'Good', null),
    madeUpRow('warm-up-2', starts[2], 'Zen', 'Missed', null),
  ];
  const calibrations = starts.map((start) => ({
    date: dayDate(workdayOf(start, toLocal)),
    calibrationScore: 70,
    sleepHours: 7,
    sleepQuality: 7,
    emotionalResidue: 1,
    emotionalState: 'calm',
    distractions: [],
    timestamp: start,
  }));
  return { sessions, calibrations };
}

function madeUpSource(snapshot: HistorySnapshot): HistorySource {
  const refuse = () => Promise.reject(new Error('not available while warming up'));
  return {
    history: () => Promise.resolve(snapshot),
    getSession: () => Promise.resolve(null),
    getReflection: () => Promise.resolve(null),
    exportData: refuse,
    importData: refuse,
  };
}

/**
 * Draws the panel off screen (outside the window, hidden from assistive technology and the
 * pointer, its timings kept out of the page's timeline), waits until its charts have drawn
 * or `timeoutMs` has passed, and removes it. Resolves true when it drew. An abort gives the
 * timeline back at once, in the same turn (a panel the user opens right after must find it
 * recording), and removes the drawing.
 */
export async function warmPanel(
  doc: Document = document,
  nowMs: number = Date.now(),
  timeoutMs: number = WARMUP_PANEL_TIMEOUT_MS,
  signal?: AbortSignal,
): Promise<boolean> {
  if (signal?.aborted) return false;
  const resume = pauseTimeline();
  const host = doc.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.inert = true;
  host.style.cssText = 'position:fixed;left:-10000px;top:0;pointer-events:none';
  doc.body.appendChild(host);
  const root = createRoot(host);
  let timer: ReturnType<typeof setTimeout> | undefined;
  let onAbort = () => resume();
  try {
    return await new Promise<boolean>((settle) => {
      timer = setTimeout(() => settle(false), timeoutMs);
      onAbort = () => {
        resume();
        settle(false);
      };
      signal?.addEventListener('abort', onAbort, { once: true });
      flushSync(() =>
        root.render(
          <HistoryPanel source={madeUpSource(warmupSnapshot(nowMs))} now={() => nowMs} onClose={() => undefined} onReady={() => settle(true)} />,
        ),
      );
    });
  } finally {
    signal?.removeEventListener('abort', onAbort);
    clearTimeout(timer);
    root.unmount();
    host.remove();
    resume();
  }
}
