import { describe, expect, it } from 'vitest';
import type { CalibrationData, TimelineBlock } from '../api/records';
import {
  bestHour,
  dayNumber,
  distractionsByCategory,
  filterSessions,
  fixedOffset,
  flowByStartHour,
  focusMinutes,
  heatLevel,
  heatmap,
  historyView,
  historyWindow,
  isoWeekKey,
  NO_FILTER,
  parseDate,
  placeSessions,
  stackedVictories,
  topDistractions,
  weeklySummaries,
  workdayOf,
  dayDate,
  detailSince,
  flatTimeline,
  type HistorySession,
} from './history_rules';

const utc = fixedOffset(0);

function session(
  id: string,
  startedAt: string,
  { timelineBlocks = [], ...over }: Partial<HistorySession> & { timelineBlocks?: TimelineBlock[] } = {},
): HistorySession {
  return {
    sessionId: id,
    startedAt,
    actualDurationMinutes: 30,
    mode: 'Flow',
    intention: null,
    victoryLevel: 'Good',
    flowEfficiency: 50,
    timeline: flatTimeline(timelineBlocks),
    distractionTypes: [],
    whitelistedAppNames: [],
    whitelistedUrls: [],
    appUsage: null,
    domainVisits: null,
    finalBandwidth: null,
    ...over,
  };
}

function calibration(date: string, score: number): CalibrationData {
  return {
    date,
    calibrationScore: score,
    sleepHours: 7,
    sleepQuality: 7,
    emotionalResidue: 1,
    emotionalState: 'calm',
    distractions: [],
    timestamp: 0,
  };
}

const ms = (iso: string) => Date.parse(iso);

describe('workdayOf', () => {
  it.each([
    ['04:59 belongs to the day before', '2025-03-11T04:59:59Z', 0, '2025-03-10'],
    ['05:00 starts the day', '2025-03-11T05:00:00Z', 0, '2025-03-11'],
    ['just after midnight is still yesterday', '2025-03-11T00:10:00Z', 0, '2025-03-10'],
    ['late evening is today', '2025-03-11T23:59:00Z', 0, '2025-03-11'],
    ['local time decides, not UTC: 04:30 UTC is 06:30 at +2', '2025-03-11T04:30:00Z', 120, '2025-03-11'],
    ['and 06:30 UTC is 01:30 at -5, the day before', '2025-03-11T06:30:00Z', -300, '2025-03-10'],
    ['New Year 02:00 belongs to the old year', '2026-01-01T02:00:00Z', 0, '2025-12-31'],
  ])('%s', (_, iso, offset, expected) => {
    expect(dayDate(workdayOf(ms(iso), fixedOffset(offset)))).toBe(expected);
  });
});

describe('isoWeekKey', () => {
  it.each([
    ['a plain Wednesday', '2025-03-05', '2025-W10'],
    ['Monday 29 Dec 2025 opens 2026 week 1', '2025-12-29', '2026-W01'],
    ['Sunday 4 Jan 2026 closes it', '2026-01-04', '2026-W01'],
    ['Friday 1 Jan 2021 is still 2020 week 53', '2021-01-01', '2020-W53'],
    ['Monday 4 Jan 2021 is week 1', '2021-01-04', '2021-W01'],
  ])('%s', (_, date, expected) => {
    expect(isoWeekKey(parseDate(date)!)).toBe(expected);
  });

  it('rejects dates that do not exist', () => {
    expect(parseDate('2025-02-30')).toBeNull();
    expect(parseDate('25-2-3')).toBeNull();
  });
});

describe('focusMinutes', () => {
  it.each([
    ['a clean session counts its whole length', session('a', '2025-03-03T09:00:00Z'), 30],
    [
      'distracted and reset blocks are taken off',
      session('a', '2025-03-03T09:00:00Z', {
        actualDurationMinutes: 50,
        timelineBlocks: [
          { start: 0, end: 20, state: 'working' },
          { start: 20, end: 25, state: 'distracted' },
          { start: 25, end: 28, state: 'reset' },
          { start: 28, end: 50, state: 'flow' },
        ],
      }),
      42,
    ],
    [
      'a session that never ended counts its working and flow blocks',
      session('a', '2025-03-03T09:00:00Z', {
        actualDurationMinutes: null,
        timelineBlocks: [
          { start: 0, end: 10, state: 'working' },
          { start: 10, end: 12, state: 'distracted' },
        ],
      }),
      10,
    ],
    ['a session with nothing recorded counts nothing', session('a', '2025-03-03T09:00:00Z', { actualDurationMinutes: null }), 0],
    [
      'triples that are not blocks count nothing, nor does a last one cut short',
      session('a', '2025-03-03T09:00:00Z', {
        actualDurationMinutes: null,
        timeline: [0, 10, 'working', 10, '20', 'flow', 20, 30, 'dozing', 30, 25, 'flow', 40, 45, 'flow', 45, 60],
      }),
      15,
    ],
  ])('%s', (_, s, expected) => {
    expect(focusMinutes(s)).toBe(expected);
  });
});

describe('heatmap', () => {
  // Wednesday 12 March 2025, 10:00 UTC.
  const now = ms('2025-03-12T10:00:00Z');
  const win = historyWindow(now, utc);

  it('covers twelve whole weeks ending with the current one', () => {
    expect(win.weeks).toHaveLength(12);
    expect(dayDate(win.weeks[11])).toBe('2025-03-10');
    expect(dayDate(win.firstDay)).toBe('2024-12-23');
    expect(dayDate(win.today)).toBe('2025-03-12');
  });

  it('puts a session at 04:59 on the previous workday and one at 05:00 on its own', () => {
    const placed = placeSessions(
      [session('late', '2025-03-11T04:59:00Z'), session('early', '2025-03-11T05:00:00Z', { actualDurationMinutes: 45 })],
      utc,
    );
    const grid = heatmap(placed, win);
    const monday = grid[0][11];
    const tuesday = grid[1][11];
    expect([monday.date, monday.minutes, monday.level]).toEqual(['2025-03-10', 30, 2]);
    expect([tuesday.date, tuesday.minutes, tuesday.level]).toEqual(['2025-03-11', 45, 2]);
    expect(tuesday.label).toBe('Tue 11 Mar 2025: 45 focus minutes');
  });

  it('marks days after today as still to come and leaves out sessions outside the window', () => {
    const placed = placeSessions([session('old', '2024-12-22T09:00:00Z'), session('future', '2025-03-14T09:00:00Z')], utc);
    const grid = heatmap(placed, win);
    expect(grid.flat().reduce((sum, cell) => sum + cell.minutes, 0)).toBe(0);
    expect(grid[3][11].level).toBeNull();
    expect(grid[3][11].label).toBe('Thu 13 Mar 2025: still to come');
    expect(grid[2][11].level).toBe(0);
  });

  it.each([
    [0, 0],
    [1, 1],
    [29, 1],
    [30, 2],
    [60, 3],
    [119, 3],
    [120, 4],
  ])('%i focus minutes is level %i', (minutes, level) => {
    expect(heatLevel(minutes)).toBe(level);
  });
});

describe('detailSince', () => {
  // The first shown workday's earliest session, in the zone furthest east, is still on or
  // after the date: its start as stored (UTC) is at most a day before its workday.
  it.each([
    ['UTC', 0, '2025-03-12T10:00:00Z', '2024-12-21'],
    ['far east, early on Monday local time', 14 * 60, '2025-03-09T16:00:00Z', '2024-12-21'],
    ['far west', -11 * 60, '2025-03-12T10:00:00Z', '2024-12-21'],
  ])('%s', (_, offset, now, expected) => {
    const toLocal = fixedOffset(offset);
    const since = detailSince(ms(now), toLocal);
    expect(since).toBe(expected);
    const first = historyWindow(ms(now), toLocal).firstDay;
    // 05:00 local on the first shown day, as stored.
    const earliest = new Date(Date.UTC(1970, 0, 1 + first, 5) - offset * 60_000).toISOString();
    expect(earliest >= since).toBe(true);
  });
});

describe('weeklySummaries', () => {
  it('groups workdays into ISO weeks across the year end', () => {
    // Sunday 4 Jan 2026; the window's last weeks are 2025-W52 and 2026-W01.
    const now = ms('2026-01-04T12:00:00Z');
    const win = historyWindow(now, utc);
    const placed = placeSessions(
      [
        // Thursday 1 Jan at 03:00 belongs to Wednesday 31 Dec: still week 1 of 2026.
        session('a', '2026-01-01T03:00:00Z', { victoryLevel: 'Legend', flowEfficiency: 80, actualDurationMinutes: 60, finalBandwidth: 64 }),
        session('b', '2026-01-03T09:00:00Z', { victoryLevel: 'Missed', flowEfficiency: 20, actualDurationMinutes: 20, finalBandwidth: 40 }),
        // Sunday 28 Dec: week 52.
        session('c', '2025-12-28T09:00:00Z', { victoryLevel: null, flowEfficiency: null }),
      ],
      utc,
    );
    const weeks = weeklySummaries(
      placed,
      [calibration('2025-12-31', 70), calibration('2026-01-02', 90), calibration('2025-12-22', 50)],
      win,
    );
    const last = weeks[11];
    const before = weeks[10];
    expect([last.key, last.label, before.key]).toEqual(['2026-W01', '29 Dec', '2025-W52']);
    expect(last.focusMinutes).toBe(80);
    expect(last.victories).toEqual({ Legend: 1, Good: 0, Minimum: 0, Missed: 1 });
    // Weighted by length: (80·60 + 20·20) / 80.
    expect(last.flowEfficiency).toBe(65);
    expect(last.calibration).toBe(80);
    expect([last.finalBandwidth, last.finalBandwidthSessions]).toEqual([52, 2]);
    expect(before.focusMinutes).toBe(30);
    expect(before.victories).toEqual({ Legend: 0, Good: 0, Minimum: 0, Missed: 0 });
    expect([before.flowEfficiency, before.calibration, before.finalBandwidth]).toEqual([null, 50, null]);
  });

  it('counts the calibrations of the first shown day and of today, not those just outside or unreadable', () => {
    const win = historyWindow(ms('2025-03-12T10:00:00Z'), utc);
    expect([dayDate(win.firstDay), dayDate(win.today)]).toEqual(['2024-12-23', '2025-03-12']);
    const weeks = weeklySummaries(
      [],
      [
        calibration('2024-12-22', 10),
        calibration('2024-12-23', 60),
        calibration('2025-03-12', 80),
        calibration('2025-03-13', 10),
        calibration('2025-3-12', 10),
        calibration('2025-02-30', 10),
      ],
      win,
    );
    expect(weeks.map((w) => w.calibration)).toEqual([60, ...Array(10).fill(null), 80]);
  });

  it('answers empty weeks for an empty history', () => {
    const view = historyView({ sessions: [], calibrations: [] }, ms('2025-03-12T10:00:00Z'), utc);
    expect(view.weeks).toHaveLength(12);
    expect(view.weeks.every((w) => w.focusMinutes === 0 && w.flowEfficiency === null && w.calibration === null)).toBe(true);
    expect(view.heatmap.flat().every((c) => c.minutes === 0)).toBe(true);
    expect([view.categories, view.apps, view.sites]).toEqual([[], [], []]);
    expect(bestHour(view.hours)).toBeNull();
  });

  it('stacks victory levels with Legend at the bottom', () => {
    const weeks = weeklySummaries(
      placeSessions(
        [
          session('a', '2025-03-10T09:00:00Z', { victoryLevel: 'Legend' }),
          session('b', '2025-03-10T10:00:00Z', { victoryLevel: 'Good' }),
          session('c', '2025-03-11T10:00:00Z', { victoryLevel: 'Good' }),
          session('d', '2025-03-11T11:00:00Z', { victoryLevel: 'Missed' }),
        ],
        utc,
      ),
      [],
      historyWindow(ms('2025-03-12T10:00:00Z'), utc),
    );
    const stack = stackedVictories(weeks);
    expect(stack.map((s) => [s.level, s.tops[11]])).toEqual([
      ['Missed', 4],
      ['Minimum', 3],
      ['Good', 3],
      ['Legend', 1],
    ]);
  });
});

describe('distractions and best hours', () => {
  const now = ms('2025-03-12T10:00:00Z');
  const win = historyWindow(now, utc);
  const placed = placeSessions(
    [
      session('a', '2025-03-10T09:15:00Z', {
        distractionTypes: ['social media', 'gaming', 'social media'],
        timelineBlocks: [{ start: 0, end: 25, state: 'flow' }],
        appUsage: { Steam: 2, Slack: 1 },
        domainVisits: { 'youtube.com': 3 },
      }),
      session('b', '2025-03-11T14:40:00Z', {
        distractionTypes: ['entertainment', null, ''],
        appUsage: { Slack: 4 },
        domainVisits: { 'reddit.com': 1, 'youtube.com': 1 },
        timelineBlocks: [
          { start: 0, end: 10, state: 'flow' },
          { start: 10, end: 12, state: 'working' },
        ],
      }),
      // A session with no statistics and a start that cannot be read.
      session('c', '2025-03-11T09:05:00Z', { timelineBlocks: [{ start: 0, end: 5, state: 'flow' }] }),
      session('broken', 'not a date'),
    ],
    utc,
  );

  it('counts distractions by category, most first; one without a type as "unknown"', () => {
    expect(distractionsByCategory(placed, win)).toEqual([
      { name: 'social media', count: 2 },
      { name: 'unknown', count: 2 },
      { name: 'entertainment', count: 1 },
      { name: 'gaming', count: 1 },
    ]);
  });

  it('adds up the stored counters of apps and sites, skipping sessions without statistics', () => {
    expect(topDistractions(placed, win)).toEqual({
      apps: [
        { name: 'Slack', count: 5 },
        { name: 'Steam', count: 2 },
      ],
      sites: [
        { name: 'youtube.com', count: 4 },
        { name: 'reddit.com', count: 1 },
      ],
    });
    expect(topDistractions(placed, win, 1).apps).toEqual([{ name: 'Slack', count: 5 }]);
  });

  it('leaves out what each session allowed, and Quorvin itself, but not the same app where it was not allowed', () => {
    const sessions = placeSessions(
      [
        session('allows', '2025-03-10T09:15:00Z', {
          // What is not a name is no whitelist entry: it allows nothing.
          whitelistedAppNames: ['Code', '', 7, null],
          whitelistedUrls: ['github.com', '  ', {}],
          appUsage: { 'Visual Studio Code': 9, Quorvin: 4, Slack: 2 },
          domainVisits: { 'docs.github.com': 5, 'youtube.com': 1 },
        }),
        session('allows-nothing', '2025-03-11T09:15:00Z', {
          appUsage: { 'Visual Studio Code': 1, quorvin: 3 },
          domainVisits: { 'github.com': 2 },
        }),
      ],
      utc,
    );
    expect(topDistractions(sessions, win)).toEqual({
      apps: [
        { name: 'Slack', count: 2 },
        { name: 'Visual Studio Code', count: 1 },
      ],
      sites: [
        { name: 'github.com', count: 2 },
        { name: 'youtube.com', count: 1 },
      ],
    });
  });

  it('puts flow minutes at the hour the session started', () => {
    const hours = flowByStartHour(placed, win);
    expect(hours[9]).toBe(30);
    expect(hours[14]).toBe(10);
    expect(hours.reduce((a, b) => a + b, 0)).toBe(40);
    expect(bestHour(hours)).toBe(9);
  });

  it('leaves out a session whose start cannot be read', () => {
    expect(placed.map((p) => p.session.sessionId)).toEqual(['a', 'b', 'c']);
  });
});

describe('filterSessions', () => {
  const placed = placeSessions(
    [
      session('zen-good', '2025-03-01T09:00:00Z', { mode: 'Zen', victoryLevel: 'Good' }),
      session('legend-missed', '2025-03-05T09:00:00Z', { mode: 'Legend', victoryLevel: 'Missed' }),
      session('flow-open', '2025-03-06T04:30:00Z', { mode: 'Flow', victoryLevel: null }),
      session('flow-legend', '2025-03-08T09:00:00Z', { mode: 'Flow', victoryLevel: 'Legend' }),
    ],
    utc,
  );
  const ids = (list: ReturnType<typeof filterSessions>) => list.map((p) => p.session.sessionId);

  it.each([
    ['no filter lists everything, newest first', NO_FILTER, ['flow-legend', 'flow-open', 'legend-missed', 'zen-good']],
    ['by mode', { ...NO_FILTER, mode: 'Flow' as const }, ['flow-legend', 'flow-open']],
    ['by victory', { ...NO_FILTER, victory: 'Missed' as const }, ['legend-missed']],
    ['unfinished sessions', { ...NO_FILTER, victory: 'unfinished' as const }, ['flow-open']],
    // 6 March 04:30 is the workday of 5 March.
    ['a date range of workdays, both ends included', { ...NO_FILTER, from: '2025-03-05', to: '2025-03-05' }, ['flow-open', 'legend-missed']],
    ['from only', { ...NO_FILTER, from: '2025-03-06' }, ['flow-legend']],
    ['mode and range together', { ...NO_FILTER, mode: 'Zen' as const, to: '2025-03-01' }, ['zen-good']],
  ])('%s', (_, filter, expected) => {
    expect(ids(filterSessions(placed, filter))).toEqual(expected);
  });

  it('keeps the day numbers of real dates', () => {
    expect(dayNumber(1970, 1, 1)).toBe(0);
  });
});
