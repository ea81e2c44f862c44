import { describe, expect, it } from 'vitest';
import type { SessionRecord } from '../api/records';
import { historyRow } from './history_fixture';
import type { HistorySession } from './history_rules';
import { historyInput, historySession } from './history_source';

const record: SessionRecord = {
  sessionId: 's1',
  startedAt: '2025-03-11T09:00:00.000Z',
  endedAt: '2025-03-11T09:45:00.000Z',
  plannedDurationMinutes: 45,
  actualDurationMinutes: 45,
  mode: 'Legend',
  intention: 'Draft the intro',
  victoryLevel: 'Good',
  flowEfficiency: 57.5,
  longestStreakMinutes: 20,
  distractionAttempts: 2,
  interventionsUsed: 1,
  endReason: 'mission_complete',
  endSubReason: null,
  timelineBlocks: [
    { start: 0, end: 20, state: 'flow' },
    { start: 20, end: 25, state: 'distracted' },
  ],
  distractionEvents: [
    { timestamp: 1, type: 'social media' },
    { timestamp: 2, type: 'gaming' },
  ],
  interventionEvents: [{ timestamp: 1, type: 'nudge' }],
  whitelistedApps: [{ appName: 'Code', purpose: null }],
  whitelistedTabs: [{ url: 'github.com', title: 'GitHub', purpose: null }],
};

const expected: HistorySession = {
  sessionId: 's1',
  startedAt: '2025-03-11T09:00:00.000Z',
  actualDurationMinutes: 45,
  mode: 'Legend',
  intention: 'Draft the intro',
  victoryLevel: 'Good',
  flowEfficiency: 57.5,
  timeline: [0, 20, 'flow', 20, 25, 'distracted'],
  distractionTypes: ['social media', 'gaming'],
  whitelistedAppNames: ['Code'],
  whitelistedUrls: ['github.com'],
  appUsage: { Code: 30 },
  domainVisits: { 'youtube.com': 2 },
  finalBandwidth: 61,
};

describe('historySession', () => {
  const row = () => historyRow(record, { appUsage: { Code: 30 }, domainVisits: { 'youtube.com': 2 } }, 61) as unknown[];
  const edited = (position: number, value: unknown) => {
    const copy = row();
    copy[position] = value;
    return copy;
  };

  it('reads a row as the session it was projected from', () => {
    expect(historySession(row())).toEqual(expected);
  });

  it.each([
    ['no counters and no final bandwidth', [[11, null], [12, null], [13, null]], { appUsage: null, domainVisits: null, finalBandwidth: null }],
    ['a session that never ended', [[2, null], [5, null], [6, null]], { actualDurationMinutes: null, victoryLevel: null, flowEfficiency: null }],
    ['a mode it does not know reads as Flow', [[3, 'Turbo']], { mode: 'Flow' }],
    ['a victory it does not know reads as none', [[5, 'Epic']], { victoryLevel: null }],
    [
      'lists and counters of the wrong shape read as empty',
      [[7, 'x'], [8, {}], [9, null], [11, [1]], [12, 'y']],
      { timeline: [], distractionTypes: [], whitelistedAppNames: [], appUsage: null, domainVisits: null },
    ],
    // Kept as they came: they are checked where they are read, for the weeks shown.
    ['list entries are passed on as they are', [[8, ['gaming', null]], [9, ['Code', '', 7]]], { distractionTypes: ['gaming', null], whitelistedAppNames: ['Code', '', 7] }],
    ['a non-finite figure reads as none', [[2, 'soon'], [13, '61']], { actualDurationMinutes: null, finalBandwidth: null }],
  ])('%s', (_, edits, changed) => {
    const copy = row();
    for (const [position, value] of edits as Array<[number, unknown]>) copy[position] = value;
    expect(historySession(copy)).toEqual({ ...expected, ...changed });
  });

  it.each([
    ['not a row', { sessionId: 's1' }],
    ['no id', edited(0, null)],
    ['no start', edited(1, 5)],
  ])('answers null for a row with %s', (_, value) => {
    expect(historySession(value)).toBeNull();
  });
});

describe('historyInput', () => {
  it('reads a missing or misshapen snapshot as empty', () => {
    expect(historyInput(null)).toEqual({ sessions: [], calibrations: [] });
    expect(historyInput({ sessions: {} as never, calibrations: 'x' as never })).toEqual({ sessions: [], calibrations: [] });
  });

  it('keeps the readable rows in their order and skips the others', () => {
    const second = historyRow({ ...record, sessionId: 's2' });
    const input = historyInput({ sessions: [historyRow(record), [null] as never, second], calibrations: [] });
    expect(input.sessions.map((s) => s.sessionId)).toEqual(['s1', 's2']);
  });
});
