import { act, cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { createClient, type Transport } from '../../api';

// The whole page over a scripted native side, for the tests that render <App>: each
// command answers from a table, and what the page asked for is recorded in order.

/** The day's calibration as the store keeps it, for a start that needs none. */
export const CALIBRATION = {
  date: '2026-12-16',
  calibrationScore: 80,
  sleepHours: 8,
  sleepQuality: 8,
  emotionalResidue: 3,
  emotionalState: 'Focused',
  distractions: [],
  timestamp: 1,
};

export type Answer = (args: Record<string, unknown>) => unknown;

/** What a quiet store answers at every start: no badges, no streak, nothing parked. */
export const QUIET_START: Record<string, Answer> = {
  get_streak: () => null,
  get_streaks: () => [],
  get_badges: () => [],
  get_stat: () => 0,
  check_streak_at_risk: () => false,
  check_permissions: () => ({ platform: 'linux-x11', allGranted: true, permissions: [], instructions: null }),
  get_workday_date: () => '2026-12-16',
  get_active_parking_lot_items: () => [],
  get_next_session_items: () => [],
};

export function scriptedNative(answers: Record<string, Answer>) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const transport: Transport = {
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      const answer = answers[cmd];
      return answer ? answer(args) : null;
    },
    shell: async (op, args) => {
      calls.push([`shell:${op}`, args]);
      return {};
    },
    listen: (name, handler) => {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name)!.add(handler);
      return () => handlers.get(name)!.delete(handler);
    },
  };
  /** An event from the native side, as the shell delivers it. */
  const emit = (name: string, payload: unknown) => act(() => handlers.get(name)?.forEach((handler) => handler(payload)));
  /** What the monitor sends for one switch: the kind's own event, then "telemetry:event". */
  const telemetry = (kind: string, eventType: string, appName: string) =>
    act(() => {
      const payload = {
        id: 'e',
        sessionId: 's',
        eventType,
        timestamp: 0,
        appInfo: { appName, bundleId: null, windowTitle: null, activeSince: 0 },
        browserTab: null,
        metadata: null,
      };
      for (const name of [`telemetry:${kind}`, 'telemetry:event']) handlers.get(name)?.forEach((handler) => handler(payload));
    });
  return {
    client: createClient(transport, 'http'),
    calls,
    emit,
    telemetry,
    sizes: () => calls.filter(([c]) => c === 'resize_window').map(([, a]) => `${a.width}x${a.height}`),
  };
}

/** The page logs every step; these tests read what it draws, not what it says. */
export function quietConsoleForEachTest(): void {
  beforeEach(() => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });
}
