import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ReflectionObject, SessionRecord } from '../api/records';
import type { HistorySnapshot } from '../api/shell';
import { HistoryPanel, PAGE_SIZE } from './HistoryPanel';
import { historyRow } from './history_fixture';
import { fixedOffset } from './history_rules';
import type { HistorySource } from './history_source';

// jsdom has no canvas; the chart's values are checked through the table beside it. The
// stand-in says it has drawn, as the real chart does after its first drawing.
vi.mock('./UPlotChart', async () => {
  const { useLayoutEffect } = await import('react');
  return {
    UPlotChart: ({ onDrawn }: { onDrawn?: () => void }) => {
      useLayoutEffect(() => onDrawn?.(), [onDrawn]);
      return <div data-testid="chart" />;
    },
  };
});

const NOW = Date.parse('2025-03-12T10:00:00Z');

function session(id: string, startedAt: string, over: Partial<SessionRecord> = {}): SessionRecord {
  return {
    sessionId: id,
    startedAt,
    endedAt: null,
    plannedDurationMinutes: 30,
    actualDurationMinutes: 30,
    mode: 'Flow',
    intention: `Intention ${id}`,
    victoryLevel: 'Good',
    flowEfficiency: 50,
    longestStreakMinutes: 12,
    distractionAttempts: 0,
    interventionsUsed: 0,
    endReason: 'mission_complete',
    endSubReason: null,
    timelineBlocks: [{ start: 0, end: 30, state: 'flow' }],
    distractionEvents: [],
    interventionEvents: [],
    whitelistedApps: [],
    whitelistedTabs: [],
    ...over,
  };
}

function snapshot(sessions: SessionRecord[]): HistorySnapshot {
  return {
    sessions: sessions.map((s) =>
      s.sessionId === 'a' ? historyRow(s, { appUsage: { Steam: 2 }, domainVisits: { 'youtube.com': 1 } }, 58) : historyRow(s),
    ),
    calibrations: [
      {
        date: '2025-03-11',
        calibrationScore: 72,
        sleepHours: 7,
        sleepQuality: 7,
        emotionalResidue: 1,
        emotionalState: 'calm',
        distractions: [],
        timestamp: 0,
      },
    ],
  };
}

const SESSIONS = [
  session('a', '2025-03-11T09:00:00Z', {
    mode: 'Legend',
    victoryLevel: 'Legend',
    distractionEvents: [
      { timestamp: 1, type: 'social media' },
      { timestamp: 2, type: 'social media' },
    ],
  }),
  session('b', '2025-03-10T14:00:00Z', { mode: 'Zen', victoryLevel: 'Missed', actualDurationMinutes: 20 }),
];

function fakeSource(over: Partial<HistorySource> = {}) {
  const reflection: ReflectionObject = {
    sessionId: 'a',
    whatWentWell: 'Finished the draft',
    frictionNotes: 'Slack pings',
    closingEnergy: 4,
    skipped: false,
    createdAt: '',
  };
  return {
    history: vi.fn(async () => snapshot(SESSIONS)),
    getSession: vi.fn(async (id: string) => SESSIONS.find((s) => s.sessionId === id) ?? null),
    getReflection: vi.fn(async (id: string) => (id === 'a' ? reflection : null)),
    exportData: vi.fn(async () => ({ saved: false as const })),
    importData: vi.fn(async () => ({ imported: false as const })),
    ...over,
  } satisfies HistorySource;
}

function renderPanel(source: HistorySource, onClose = vi.fn()) {
  render(<HistoryPanel source={source} onClose={onClose} now={() => NOW} toLocal={fixedOffset(0)} />);
  return { onClose };
}

const sessionButtons = () => within(screen.getByRole('list', { name: 'Sessions' })).getAllByRole('button');

afterEach(() => vi.restoreAllMocks());

// The whole panel renders in every test; a busy machine needs more than the default 5 s.
describe('HistoryPanel', { timeout: 30_000 }, () => {
  it('shows the calendar, the weekly figures and what pulled the user away', async () => {
    renderPanel(fakeSource());
    expect((screen.getByRole('status')).textContent).toContain('Loading your history…');

    const tuesday = await screen.findByRole('cell', { name: 'Tue 11 Mar 2025: 30 focus minutes' });
    expect(tuesday.getAttribute('data-level')).toBe('2');
    expect(screen.getByRole('cell', { name: 'Thu 13 Mar 2025: still to come' }).getAttribute('data-level')).toBe('future');

    const focus = screen.getByRole('table', { name: 'Focus minutes per week (min)' });
    expect(within(focus).getByRole('row', { name: '10 Mar 50' })).toBeTruthy();
    const victories = screen.getByRole('table', { name: 'Victory levels per week (sessions)' });
    // Read out per level, not as the running totals the stack is drawn with.
    expect(within(victories).getByRole('row', { name: '10 Mar 1 0 0 1' })).toBeTruthy();
    const calibration = screen.getByRole('table', { name: 'Calibration and final bandwidth (points)' });
    expect(within(calibration).getByRole('row', { name: '10 Mar 72 58' })).toBeTruthy();
    expect(screen.getByText('Final bandwidth from the 1 session that recorded one.')).toBeTruthy();

    expect((within(screen.getByRole('list', { name: 'By category' })).getByRole('listitem')).textContent).toContain('social media2');
    expect((within(screen.getByRole('list', { name: 'Top apps' })).getByRole('listitem')).textContent).toContain('Steam2');
    expect((within(screen.getByRole('list', { name: 'Top sites' })).getByRole('listitem')).textContent).toContain('youtube.com1');
    expect(screen.getByText('Your best hour: sessions started at 09:00.')).toBeTruthy();
  });

  it('filters the sessions and opens one read-only with its reflection, then goes back', async () => {
    const source = fakeSource();
    const onOpen = vi.fn();
    render(<HistoryPanel source={source} onClose={vi.fn()} onOpenSession={onOpen} now={() => NOW} toLocal={fixedOffset(0)} />);
    await screen.findByRole('list', { name: 'Sessions' });
    expect(sessionButtons()).toHaveLength(2);

    fireEvent.change(screen.getByRole('combobox', { name: 'Mode' }), { target: { value: 'Zen' } });
    expect(sessionButtons()).toHaveLength(1);
    expect(screen.getByText('1 session')).toBeTruthy();
    fireEvent.change(screen.getByRole('combobox', { name: 'Victory' }), { target: { value: 'Legend' } });
    expect(screen.queryByRole('list', { name: 'Sessions' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Clear filters' }));
    fireEvent.change(screen.getByLabelText('From'), { target: { value: '2025-03-11' } });
    expect(sessionButtons()).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: /Intention a/ }));
    expect(onOpen).toHaveBeenCalledWith('a');
    // The list holds only what it shows; the Game Tape reads the whole stored record.
    const tape = await screen.findByRole('region', { name: 'The Game Tape' });
    expect(source.getSession).toHaveBeenCalledWith('a');
    expect(within(tape).queryByRole('button', { name: 'Reflect' })).toBeNull();
    expect(within(tape).getByText('LEGEND MODE', { exact: false })).toBeTruthy();
    // The stored distractions become the offense chips.
    expect(within(tape).getByText('Offenses by Category')).toBeTruthy();
    expect(await screen.findByText('Finished the draft')).toBeTruthy();
    expect(screen.getByText('Slack pings')).toBeTruthy();
    expect(source.getReflection).toHaveBeenCalledWith('a');

    fireEvent.click(screen.getByRole('button', { name: '← Back to history' }));
    expect(screen.getByRole('region', { name: 'History' })).toBeTruthy();
  });

  it('says so when a past session has no reflection', async () => {
    renderPanel(fakeSource());
    await screen.findByRole('list', { name: 'Sessions' });
    fireEvent.click(screen.getByRole('button', { name: /Intention b/ }));
    expect(await screen.findByText('No reflection was written for this session.')).toBeTruthy();
  });

  it.each([
    ['no longer stored', vi.fn(async () => null), 'This session is no longer stored.'],
    ['cannot be read', vi.fn(async () => Promise.reject('Failed to read session row: bad')), 'Could not load the session: Failed to read session row: bad'],
  ])('says so when a past session is %s, and goes back', async (_, getSession, message) => {
    renderPanel(fakeSource({ getSession }));
    await screen.findByRole('list', { name: 'Sessions' });
    fireEvent.click(screen.getByRole('button', { name: /Intention b/ }));
    expect(await screen.findByText(message)).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'The Game Tape' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '← Back to history' }));
    expect(await screen.findByRole('list', { name: 'Sessions' })).toBeTruthy();
  });

  it('shows fifty sessions at a time', async () => {
    const many = Array.from({ length: PAGE_SIZE + 7 }, (_, i) =>
      session(`s${i}`, new Date(Date.parse('2025-03-11T09:00:00Z') - i * 3_600_000).toISOString()),
    );
    renderPanel(fakeSource({ history: vi.fn(async () => snapshot(many)) }));
    await screen.findByRole('list', { name: 'Sessions' });
    expect(sessionButtons()).toHaveLength(PAGE_SIZE);
    fireEvent.click(screen.getByRole('button', { name: 'Show 7 more' }));
    expect(sessionButtons()).toHaveLength(PAGE_SIZE + 7);
  });

  it.each([
    ['json', 'Export all (JSON)', 'Saved all records (2 sessions) to /home/u/q.json'],
    ['csv', 'Export sessions (CSV)', 'Saved sessions as CSV (2 sessions) to /home/u/q.json'],
  ] as const)('exports as %s and says where it went', async (format, label, message) => {
    const source = fakeSource({
      exportData: vi.fn(async () => ({ saved: true as const, path: '/home/u/q.json', format, bytes: 10, sessions: 2 })),
    });
    renderPanel(source);
    await screen.findByRole('list', { name: 'Sessions' });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: label })));
    expect(source.exportData).toHaveBeenCalledWith(format);
    expect(screen.getByText(message).getAttribute('role')).toBe('status');
  });

  it('says nothing when the save dialog is cancelled and shows an export failure', async () => {
    const exportData = vi.fn().mockResolvedValueOnce({ saved: false }).mockRejectedValueOnce('Failed to export data: cannot write /x: Permission denied');
    renderPanel(fakeSource({ exportData }));
    await screen.findByRole('list', { name: 'Sessions' });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Export all (JSON)' })));
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Export all (JSON)' })));
    expect((screen.getByRole('alert')).textContent).toContain('Failed to export data: cannot write /x: Permission denied');
  });

  it('imports, reports what came in and reloads; a refusal is shown as it was given', async () => {
    const importData = vi
      .fn()
      .mockRejectedValueOnce('Failed to import data: this store already holds records (sessions: 2); import needs an empty store')
      .mockResolvedValueOnce({ imported: true, path: '/tmp/q.json', counts: { sessions: 3, calibrations: 1, user_badges: 2 } });
    const source = fakeSource({ importData });
    renderPanel(source);
    await screen.findByRole('list', { name: 'Sessions' });

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Import' })));
    expect((screen.getByRole('alert')).textContent).toContain('this store already holds records (sessions: 2)');
    expect(source.history).toHaveBeenCalledTimes(1);

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Import' })));
    expect(screen.getByText('Imported 3 sessions, 1 calibration and 2 badges.')).toBeTruthy();
    await waitFor(() => expect(source.history).toHaveBeenCalledTimes(2));
  });

  it('offers to try again when the history cannot be read, and closes back to the bar', async () => {
    const history = vi.fn().mockRejectedValueOnce('poisoned lock: another task failed inside').mockResolvedValueOnce(snapshot([]));
    const { onClose } = renderPanel(fakeSource({ history }));
    expect((await screen.findByRole('alert')).textContent).toContain('Could not load your history: poisoned lock');
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('0 sessions')).toBeTruthy();
    expect(screen.getByText('No distractions recorded.')).toBeTruthy();
    // Every chart but the calibration one, which has the calibration the snapshot still holds.
    expect(screen.getAllByText('Nothing recorded in these weeks.')).toHaveLength(4);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('how long the panel takes to show', () => {
  // Every panel rendered before (in other tests too) left its entries in the timeline.
  beforeEach(() => {
    performance.clearMarks();
    performance.clearMeasures();
  });

  const nothing: HistorySnapshot = { sessions: [], calibrations: [] };

  it.each([
    ['all five charts', () => snapshot(SESSIONS), 5],
    ['the one chart with something to draw', () => snapshot([]), 1],
    ['no chart at all', () => nothing, 0],
  ])('measures "history:ready" and tells the host once, after %s drew', async (_, make, charts) => {
    const onReady = vi.fn(() => {
      // Told at the moment the measure is taken, not before.
      expect(performance.getEntriesByName('history:ready', 'measure')).toHaveLength(1);
    });
    render(
      <HistoryPanel source={fakeSource({ history: vi.fn(async () => make()) })} onClose={vi.fn()} now={() => NOW} toLocal={fixedOffset(0)} onReady={onReady} />,
    );
    await waitFor(() => expect(onReady).toHaveBeenCalledTimes(1));
    await act(async () => {});
    expect(onReady).toHaveBeenCalledTimes(1);
    expect(performance.getEntriesByName('history:ready', 'measure')).toHaveLength(1);
    expect(screen.queryAllByTestId('chart')).toHaveLength(charts);
    const [open] = performance.getEntriesByName('history:open', 'mark');
    const [ready] = performance.getEntriesByName('history:ready', 'measure');
    expect(ready.startTime).toBe(open.startTime);
    expect(performance.getEntriesByName('history:load', 'measure')).toHaveLength(1);
  });

  it('builds the overview once per snapshot, not again when a button press re-renders the panel', async () => {
    let clock = NOW;
    const exportData = vi.fn(async () => ({ saved: false as const }));
    render(<HistoryPanel source={fakeSource({ exportData })} onClose={vi.fn()} now={() => clock++} toLocal={fixedOffset(0)} />);
    await screen.findByRole('list', { name: 'Sessions' });
    expect(performance.getEntriesByName('history:view', 'measure')).toHaveLength(1);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Export all (JSON)' })));
    expect(exportData).toHaveBeenCalledTimes(1);
    expect(performance.getEntriesByName('history:view', 'measure')).toHaveLength(1);
    expect(performance.getEntriesByName('history:ready', 'measure')).toHaveLength(1);
  });

  it('asks for the details of the sessions from two days before the first shown workday', async () => {
    const source = fakeSource();
    renderPanel(source);
    await screen.findByRole('list', { name: 'Sessions' });
    // Twelve weeks back from Wednesday 12 March 2025 start on Monday 23 December 2024.
    expect(source.history).toHaveBeenCalledWith('2024-12-21');
  });

  it('does not read the history again when the host renders it with a new source object', async () => {
    const first = fakeSource();
    const { rerender } = render(<HistoryPanel source={first} onClose={vi.fn()} now={() => NOW} toLocal={fixedOffset(0)} />);
    await screen.findByRole('list', { name: 'Sessions' });
    const second = fakeSource();
    rerender(<HistoryPanel source={second} onClose={vi.fn()} now={() => NOW} toLocal={fixedOffset(0)} />);
    await act(async () => {});
    expect(first.history).toHaveBeenCalledTimes(1);
    expect(second.history).not.toHaveBeenCalled();
    expect(screen.getByRole('list', { name: 'Sessions' })).toBeTruthy();
  });

  it('is not ready while the history is still being read', async () => {
    renderPanel(fakeSource({ history: vi.fn(() => new Promise<HistorySnapshot>(() => {})) }));
    expect(await screen.findByText('Loading your history…')).toBeTruthy();
    expect(performance.getEntriesByName('history:open', 'mark')).toHaveLength(1);
    expect(performance.getEntriesByName('history:ready', 'measure')).toHaveLength(0);
  });
});
