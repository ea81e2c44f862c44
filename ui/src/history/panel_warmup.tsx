// The idle bar's warm-up of the history panel (see history_warmup.ts): the panel itself,
// drawn once off screen from a few made-up sessions and thrown away. A chart drawn on its
// own was not enough: most of what the first open paid beyond the second was the panel's
// first layout (its fonts at each size and weight, its form controls, its styles), which
// only drawing the panel itself warms.

import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { SessionRecord } from '../api/records';
import type { HistorySnapshot } from '../api/shell';
import { HistoryPanel } from './HistoryPanel';
import { dayDate, systemLocal, workdayOf, type ToLocal } from './history_rules';
import type { HistorySource } from './history_source';
import { pauseTimeline } from './history_timing';

const DAY_MS = 86_400_000;
/** The longest the warm-up waits for the panel to draw before it gives up and cleans up. */
export const WARMUP_PANEL_TIMEOUT_MS = 3000;

function madeUpSession(id: string, startMs: number, over: Partial<SessionRecord>): SessionRecord {
  return {
    sessionId: id,
    startedAt: new Date(startMs).toISOString(),
    endedAt: new Date(startMs + 30 * 60_000).toISOString(),
    plannedDurationMinutes: 30,
    actualDurationMinutes: 30,
    mode: 'Flow',
    intention: 'Warm-up',
    victoryLevel: 'Good',
    flowEfficiency: 50,
    longestStreakMinutes: 20,
    distractionAttempts: 1,
    interventionsUsed: 0,
    endReason: 'mission_complete',
    endSubReason: null,
    timelineBlocks: [
      { start: 0, end: 15, state: 'flow' },
      { start: 15, end: 20, state: 'distracted' },
      { start: 20, end: 30, state: 'working' },
    ],
    distractionEvents: [{ timestamp: 16 * 60_000, type: 'video' }],
    interventionEvents: [],
    whitelistedApps: [],
    whitelistedTabs: [],
    ...over,
  };
}

/**
 * A few sessions in the last weeks before `nowMs`, with counters, calibrations and a final
 * bandwidth: enough for every part of the overview to draw (all five charts, the heat-map,
 * the distraction lists and the session list).
 */
export function warmupSnapshot(nowMs: number, toLocal: ToLocal = systemLocal): HistorySnapshot {
  const starts = [2, 9, 16].map((days) => nowMs - days * DAY_MS);
  const sessions = starts.map((start, i) =>
    madeUpSession(`warm-up-${i}`, start, i === 2 ? { mode: 'Zen', victoryLevel: 'Missed', endReason: 'stopping_early' } : {}),
  );
  const stats = Object.fromEntries(
    sessions.map((s) => [
      s.sessionId,
      {
        appSwitches: 2,
        nonWhitelistedSwitches: 1,
        tabSwitches: 1,
        nonWhitelistedDomains: 1,
        timeInWhitelisted: 1500,
        timeInNonWhitelisted: 300,
        appUsage: { Browser: 1 },
        domainVisits: { 'example.com': 1 },
      },
    ]),
  );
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
  return { sessions: [...sessions].reverse(), stats, calibrations, finalBandwidths: { [sessions[0].sessionId]: 60 } };
}

function madeUpSource(snapshot: HistorySnapshot): HistorySource {
  const refuse = () => Promise.reject(new Error('not available while warming up'));
  return { history: () => Promise.resolve(snapshot), getReflection: () => Promise.resolve(null), exportData: refuse, importData: refuse };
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
