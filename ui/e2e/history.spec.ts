import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator, Page } from '@playwright/test';
import type {
  CalibrationData,
  DistractionEvent,
  ReflectionObject,
  SessionMode,
  SessionRecord,
  SessionTelemetryStats,
  TimelineBlock,
  VictoryLevel,
} from '../src/api/records';
import { expect, FakeDesktop, SharedClock, test, TestBridgeProcess, type Screens } from './bridge_fixture';
import { MORNING, openPage } from './journeys';

// A year of stored sessions, read back through the history panel: what the calendar,
// the charts, the distraction lists and the filtered list show is worked out here from
// the seeded records, on the rule that a workday starts at 05:00 (page and core run at UTC).

const DAY_MS = 86_400_000;
const HOUR_MS = 3_600_000;
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

function dateOf(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

/** Work done before 05:00 still belongs to the day before. */
function workdayOf(ms: number): string {
  return dateOf(ms - 5 * HOUR_MS);
}

function dayMs(date: string): number {
  return Date.parse(`${date}T00:00:00Z`);
}

/** "Wed 14 Jan 2026" */
function longDate(date: string): string {
  const d = new Date(dayMs(date));
  return `${WEEKDAYS[d.getUTCDay()]} ${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]} ${d.getUTCFullYear()}`;
}

/** "22 Dec" */
function shortDate(date: string): string {
  const d = new Date(dayMs(date));
  return `${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]}`;
}

const TODAY = workdayOf(MORNING);
/** The panel's twelve weeks: from the Monday eleven weeks before this week's Monday. */
const THIS_MONDAY = dayMs(TODAY) - ((new Date(dayMs(TODAY)).getUTCDay() + 6) % 7) * DAY_MS;
const WEEK_STARTS = Array.from({ length: 12 }, (_, i) => dateOf(THIS_MONDAY - (11 - i) * 7 * DAY_MS));
const FIRST_SHOWN = WEEK_STARTS[0];

function weekIndex(workday: string): number {
  return Math.floor((dayMs(workday) - dayMs(FIRST_SHOWN)) / (7 * DAY_MS));
}

function inShownWeeks(workday: string): boolean {
  return workday >= FIRST_SHOWN && workday <= TODAY;
}

// ---- the seed ---------------------------------------------------------------------------

interface Seeded {
  record: SessionRecord;
  workday: string;
  startMs: number;
  /** Minutes of work and flow: the session's length less its distracted and reset blocks. */
  focus: number;
  flow: number;
}

interface Seed {
  /** Oldest first. */
  sessions: Seeded[];
  calibrations: CalibrationData[];
  stats: Map<string, SessionTelemetryStats>;
  reflections: ReflectionObject[];
  featured: Seeded;
  skipped: Seeded;
  unreflected: Seeded;
}

/** A small deterministic generator, so that every run seeds the same year. */
function generator(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const CATEGORIES = ['social media', 'entertainment', 'gaming'];
const TASKS = [
  'Review the payments pull request',
  'Draft the quarterly planning doc',
  'Fix the flaky login test',
  'Write the onboarding guide',
  'Profile the search endpoint',
  'Sketch the settings screen',
  'Read the caching paper',
  'Clean up the release checklist',
];
/** Apps and sites of the sessions in the shown weeks; six apps, one more than the lists show. */
const APPS = ['Visual Studio Code', 'Firefox', 'Slack', 'Steam', 'Terminal', 'Discord'];
const SITES = ['github.com', 'youtube.com', 'reddit.com', 'news.ycombinator.com', 'docs.python.org', 'twitter.com'];
/** Named only by sessions before the shown weeks, often enough to top the lists if they counted. */
const OLD_APP = 'Spotify';
const OLD_SITE = 'twitch.tv';

/** The session the journey opens: its Game Tape, its reflection, its row in the CSV. */
const FEATURED = {
  intention: 'Write the "retry" section, then review',
  startedAt: '2026-01-14T10:15:00.000Z',
  whatWentWell: 'Drafted the whole retry section before lunch.',
  frictionNotes: 'Slack pings after the stand-up.',
};

interface Shape {
  startMs: number;
  mode: SessionMode;
  planned: number;
  victory: VictoryLevel | null;
  warmup: number;
  flow: number;
  distracted: number;
  reset: number;
  distractions: string[];
  intention?: string;
}

function record(index: number, shape: Shape): Seeded {
  const { startMs, mode, planned, victory } = shape;
  const actual = victory === null ? null : victory === 'Missed' ? Math.round(planned / 2) : victory === 'Minimum' ? Math.round(planned * 0.8) : planned;
  // An unfinished session (the program stopped during it) has a timeline but no length.
  const length = actual ?? Math.round(planned * 0.6);
  const blocks: TimelineBlock[] = [];
  let at = 0;
  const block = (minutes: number, state: TimelineBlock['state']) => {
    if (minutes <= 0) return;
    blocks.push({ start: at, end: at + minutes, state });
    at += minutes;
  };
  block(shape.warmup, 'working');
  block(shape.flow, 'flow');
  block(shape.distracted, 'distracted');
  block(shape.reset, 'reset');
  block(length - at, 'working');
  const distractedFrom = (shape.warmup + shape.flow) * 60_000;
  const distractionEvents: DistractionEvent[] = shape.distractions.map((type, i) => ({ timestamp: distractedFrom + i * 20_000, type }));
  const intervened = shape.distractions.length > 0 && mode !== 'Zen';
  const sessionId = `5e55a000-0000-4000-8000-${String(index).padStart(12, '0')}`;
  return {
    startMs,
    workday: workdayOf(startMs),
    focus: length - shape.distracted - shape.reset,
    flow: shape.flow,
    record: {
      sessionId,
      startedAt: new Date(startMs).toISOString(),
      endedAt: actual === null ? null : new Date(startMs + actual * 60_000).toISOString(),
      plannedDurationMinutes: planned,
      actualDurationMinutes: actual,
      mode,
      intention: shape.intention ?? `${TASKS[index % TASKS.length]} (s${index})`,
      victoryLevel: victory,
      flowEfficiency: actual === null ? null : Math.round((shape.flow / actual) * 100),
      longestStreakMinutes: shape.warmup + shape.flow,
      distractionAttempts: shape.distractions.length,
      interventionsUsed: intervened ? 1 : 0,
      endReason: victory === null ? null : victory === 'Missed' ? 'pulled_away' : victory === 'Minimum' ? 'stopping_early' : 'mission_complete',
      endSubReason: null,
      timelineBlocks: blocks,
      distractionEvents,
      interventionEvents: intervened ? [{ timestamp: distractedFrom, type: mode === 'Legend' ? 'block_screen' : 'delay_gate' }] : [],
      whitelistedApps: [{ appName: 'Visual Studio Code', purpose: null }],
      whitelistedTabs: [{ url: 'https://github.com', title: 'GitHub', purpose: null }],
    },
  };
}

function buildSeed(): Seed {
  const rand = generator(20260310);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)];
  const between = (low: number, high: number) => low + Math.floor(rand() * (high - low + 1));
  const shapes: Shape[] = [];
  const randomShape = (startMs: number, forced: { victory?: VictoryLevel; mode?: SessionMode } = {}): Shape => {
    const roll = rand();
    const victory: VictoryLevel | null =
      forced.victory ?? (roll < 0.12 ? null : roll < 0.27 ? 'Missed' : roll < 0.47 ? 'Minimum' : roll < 0.82 ? 'Good' : 'Legend');
    const planned = pick([25, 30, 45, 50, 60, 90]);
    const length = victory === 'Missed' ? Math.round(planned / 2) : victory === 'Minimum' ? Math.round(planned * 0.8) : victory === null ? Math.round(planned * 0.6) : planned;
    const warmup = between(2, 6);
    const distracted = rand() < 0.55 ? between(1, 3) : 0;
    const reset = rand() < 0.15 ? between(1, 2) : 0;
    const flow = Math.floor(rand() * (length - warmup - distracted - reset));
    const distractions = distracted > 0 ? Array.from({ length: between(1, 3) }, () => pick(CATEGORIES)) : [];
    const mode = pick(['Zen', 'Flow', 'Flow', 'Legend'] as const);
    return { startMs, mode: forced.mode ?? mode, planned, victory, warmup, flow, distracted, reset, distractions };
  };
  const at = (day: number, hour: number, minute: number) => day + hour * HOUR_MS + minute * 60_000;

  // 52 weeks of days before today: most weekdays, some Saturdays, the odd Sunday; a second
  // session on some days; now and then one after midnight, which counts for the day before.
  for (let back = 364; back >= 1; back--) {
    const day = dayMs(TODAY) - back * DAY_MS;
    const weekday = new Date(day).getUTCDay();
    const chance = weekday === 0 ? 0.06 : weekday === 6 ? 0.25 : 0.82;
    if (rand() >= chance) continue;
    const two = rand() < 0.18;
    shapes.push(randomShape(at(day, two ? between(6, 11) : between(6, 21), 5 * between(0, 11))));
    if (two) {
      const late = rand() < 0.3 ? at(day + DAY_MS, between(0, 4), 5 * between(0, 11)) : at(day, between(13, 22), 5 * between(0, 11));
      shapes.push(randomShape(late));
    }
  }
  // Two Sunday nights that run past midnight, on either edge of the fortnight the journey
  // filters on, and the session the journey opens.
  shapes.push(randomShape(Date.parse('2026-01-05T02:10:00Z'), { victory: 'Good', mode: 'Zen' }));
  shapes.push(randomShape(Date.parse('2026-01-19T01:40:00Z'), { victory: 'Minimum', mode: 'Flow' }));
  shapes.push({
    startMs: Date.parse(FEATURED.startedAt),
    mode: 'Legend',
    planned: 50,
    victory: 'Good',
    warmup: 6,
    flow: 32,
    distracted: 3,
    reset: 0,
    distractions: ['social media', 'gaming', 'social media'],
    intention: FEATURED.intention,
  });
  shapes.sort((a, b) => a.startMs - b.startMs);
  const sessions = shapes.map((shape, index) => record(index + 1, shape));

  const workdays = [...new Set([...sessions.map((s) => s.workday), TODAY])].sort();
  const calibrations = workdays.map(
    (date): CalibrationData => ({
      date,
      calibrationScore: between(55, 98),
      sleepHours: 5.5 + between(0, 6) / 2,
      sleepQuality: between(4, 9),
      emotionalResidue: between(1, 7),
      emotionalState: pick(['Focused', 'Calm', 'Tired', 'Anxious']),
      distractions: rand() < 0.3 ? ['Slack'] : [],
      timestamp: dayMs(date) + 7 * HOUR_MS,
    }),
  );

  const stats = new Map<string, SessionTelemetryStats>();
  for (const s of sessions) {
    const shown = inShownWeeks(s.workday);
    if (rand() >= (shown ? 0.55 : 0.08)) continue;
    const appUsage: Record<string, number> = {};
    const domainVisits: Record<string, number> = {};
    if (shown) {
      for (const app of APPS) if (rand() < 0.5) appUsage[app] = between(1, 8);
      for (const site of SITES) if (rand() < 0.5) domainVisits[site] = between(1, 6);
    } else {
      appUsage[OLD_APP] = 60;
      domainVisits[OLD_SITE] = 60;
    }
    const switches = Object.values(appUsage).reduce((a, b) => a + b, 0);
    stats.set(s.record.sessionId, {
      appSwitches: switches,
      nonWhitelistedSwitches: s.record.distractionAttempts,
      tabSwitches: Object.values(domainVisits).reduce((a, b) => a + b, 0),
      nonWhitelistedDomains: Object.keys(domainVisits).length,
      timeInWhitelisted: s.focus * 60,
      // An unfinished session has no length: no time counted outside the whitelist either
      // (the store holds no negative durations, and an import refuses them).
      timeInNonWhitelisted: Math.max(0, (s.record.actualDurationMinutes ?? 0) * 60 - s.focus * 60),
      appUsage,
      domainVisits,
    });
  }

  // Besides the featured session, one in the same fortnight whose reflection was skipped,
  // one there without any, and an older one.
  const featured = sessions.find((s) => s.record.intention === FEATURED.intention)!;
  const fortnight = sessions.filter((s) => s.workday >= '2026-01-06' && s.workday <= '2026-01-16' && s.workday !== featured.workday);
  const skipped = fortnight[0];
  const unreflected = fortnight.find((s) => s.workday !== skipped.workday)!;
  const older = sessions.find((s) => s.workday >= '2025-06-02')!;
  const reflection = (s: Seeded, fields: Partial<ReflectionObject>): ReflectionObject => ({
    sessionId: s.record.sessionId,
    whatWentWell: '',
    frictionNotes: null,
    closingEnergy: 3,
    skipped: false,
    createdAt: s.record.endedAt ?? s.record.startedAt,
    ...fields,
  });
  const reflections = [
    reflection(featured, { whatWentWell: FEATURED.whatWentWell, frictionNotes: FEATURED.frictionNotes, closingEnergy: 4 }),
    reflection(skipped, { skipped: true, closingEnergy: 0 }),
    reflection(older, { whatWentWell: 'Finished before the meeting.', closingEnergy: 2 }),
  ];
  return { sessions, calibrations, stats, reflections, featured, skipped, unreflected };
}

/** Runs the commands a few at a time: the core takes one database write after another. */
async function inBatches<T>(items: readonly T[], run: (item: T) => Promise<unknown>, size = 16): Promise<void> {
  for (let i = 0; i < items.length; i += size) await Promise.all(items.slice(i, i + size).map(run));
}

async function store(bridge: TestBridgeProcess, seed: Seed): Promise<void> {
  await inBatches(seed.sessions, (s) => bridge.invoke('save_session', { session: s.record }));
  await inBatches(seed.calibrations, (data) => bridge.invoke('save_calibration', { data }));
  await inBatches([...seed.stats], ([sessionId, stats]) => bridge.invoke('save_telemetry_stats', { sessionId, stats }));
  await inBatches(seed.reflections, (reflection) => bridge.invoke('save_reflection', { reflection }));
}

// ---- what the panel should show, worked out from the seed -------------------------------

interface Filter {
  mode?: SessionMode;
  victory?: VictoryLevel | 'unfinished';
  from?: string;
  to?: string;
}

/** The seeded sessions a filter lets through, newest first. */
function expectedList(seed: Seed, filter: Filter): Seeded[] {
  return seed.sessions
    .filter(
      (s) =>
        (!filter.mode || s.record.mode === filter.mode) &&
        (!filter.victory || (filter.victory === 'unfinished' ? s.record.victoryLevel === null : s.record.victoryLevel === filter.victory)) &&
        (!filter.from || s.workday >= filter.from) &&
        (!filter.to || s.workday <= filter.to),
    )
    .sort((a, b) => b.startMs - a.startMs);
}

function shownSessions(seed: Seed): Seeded[] {
  return seed.sessions.filter((s) => inShownWeeks(s.workday));
}

function ranked(counts: Map<string, number>, limit = Number.POSITIVE_INFINITY): Array<[string, string]> {
  return [...counts]
    .sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]))
    .slice(0, limit)
    .map(([name, count]) => [name, String(count)]);
}

function tally(into: Map<string, number>, name: string, count: number): void {
  into.set(name, (into.get(name) ?? 0) + count);
}

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** Each row of a table as the texts of its cells, the header row first. */
function tableRows(table: Locator): Promise<string[][]> {
  return table.getByRole('row').evaluateAll((rows) => rows.map((row) => Array.from(row.children, (cell) => cell.textContent ?? '')));
}

/** The names and counts of a ranked distraction list. */
function rankedItems(list: Locator): Promise<string[][]> {
  return list.getByRole('listitem').evaluateAll((items) => items.map((item) => Array.from(item.children, (span) => span.textContent ?? '')));
}

async function expectRows(list: Locator, sessions: Seeded[]): Promise<void> {
  await expect(list.getByRole('listitem')).toHaveText(sessions.map((s) => new RegExp(escape(s.record.intention!))));
}

function sessionCount(page: Page): Locator {
  return page.getByRole('region', { name: 'History' }).getByRole('status').filter({ hasText: /^\d+ sessions?$/ });
}

function countText(n: number): string {
  return n === 1 ? '1 session' : `${n} sessions`;
}

/** Focus minutes by workday in the shown weeks. */
function minutesByDay(seed: Seed): Map<string, number> {
  const minutes = new Map<string, number>();
  for (const s of shownSessions(seed)) tally(minutes, s.workday, s.focus);
  return minutes;
}

/** The calendar's cells row by row (Monday first), each as its label reads. */
function calendarLabels(seed: Seed): string[] {
  const minutes = minutesByDay(seed);
  const labels: string[] = [];
  for (let row = 0; row < 7; row++) {
    for (const monday of WEEK_STARTS) {
      const date = dateOf(dayMs(monday) + row * DAY_MS);
      labels.push(date > TODAY ? `${longDate(date)}: still to come` : `${longDate(date)}: ${minutes.get(date) ?? 0} focus minutes`);
    }
  }
  return labels;
}

function calendar(panel: Locator): Locator {
  return panel.getByRole('table', { name: 'Focus minutes per workday over the last twelve weeks' });
}

function cellLabels(panel: Locator): Promise<Array<string | null>> {
  return calendar(panel)
    .getByRole('cell')
    .evaluateAll((tds) => tds.map((td) => td.getAttribute('aria-label')));
}

/** The three lists of what pulled the user away, in the shown weeks only. */
async function expectDistractions(panel: Locator, seed: Seed): Promise<void> {
  const categories = new Map<string, number>();
  const apps = new Map<string, number>();
  const sites = new Map<string, number>();
  for (const s of shownSessions(seed)) {
    for (const event of s.record.distractionEvents) tally(categories, event.type, 1);
    const stats = seed.stats.get(s.record.sessionId);
    // What the session allowed did not pull anyone away: the lists leave it out.
    const allowedApps = s.record.whitelistedApps.map((app) => app.appName);
    const allowedSites = s.record.whitelistedTabs.map((tab) => new URL(tab.url).hostname);
    for (const [name, count] of Object.entries(stats?.appUsage ?? {})) {
      if (!allowedApps.includes(name)) tally(apps, name, count);
    }
    for (const [name, count] of Object.entries(stats?.domainVisits ?? {})) {
      if (!allowedSites.includes(name)) tally(sites, name, count);
    }
  }
  expect(await rankedItems(panel.getByRole('list', { name: 'By category' }))).toEqual(ranked(categories));
  expect(await rankedItems(panel.getByRole('list', { name: 'Top apps' }))).toEqual(ranked(apps, 5));
  expect(await rankedItems(panel.getByRole('list', { name: 'Top sites' }))).toEqual(ranked(sites, 5));
}

/** From the idle bar, the tray's "History": the panel in a window of its size. */
async function openHistoryFromTray(page: Page, bridge: TestBridgeProcess, screens: Screens, clock: SharedClock): Promise<Locator> {
  await expect(screens.bar).toContainText('Ready to Work');
  // The tray's choice comes as an event; the page's stream must be open to hear it.
  await expect.poll(() => screens.eventStreams.at(-1), { timeout: 10_000 }).toBe('open 200');
  await bridge.emit('shell:tray-action', { action: 'history' });
  const panel = page.getByRole('region', { name: 'History' });
  // The panel's code loads on first use; React shows it once its reveal delay has run on
  // the page's clock.
  await clock.advanceUntilVisible(panel.getByRole('heading', { name: 'History', level: 2 }), 100, 5_000);
  await screens.expectWindow('history');
  return panel;
}

test('a year of sessions in the history: calendar, charts, distractions, filters, a past Game Tape, export', async ({
  page,
  bridge,
  bridges,
  screens,
}) => {
  test.slow();
  const seed = buildSeed();
  const total = seed.sessions.length;
  const { featured } = seed;

  await bridge.setClock({ nowMs: MORNING, utcOffsetMinutes: 0 });
  await store(bridge, seed);
  // The final bandwidth is kept with the badges a session unlocked: the first evaluation
  // always unlocks one.
  const evaluation = await bridge.invoke<{ unlocked: unknown[] }>('evaluate_badges_for_session', {
    stats: {
      sessionId: featured.record.sessionId,
      mode: 'Legend',
      durationMinutes: 50,
      finalBandwidth: 81,
      distractionCount: 3,
      delayGatesShown: 0,
      delayGatesReturned: 0,
      blocksShown: 1,
      extensionsSurvived: 0,
      totalPenalties: 12.5,
      totalBonuses: 4,
      completed: true,
      quitEarly: false,
    },
  });
  expect(evaluation.unlocked.length).toBeGreaterThan(0);

  // Calibrated today: the page opens on the idle bar; the history comes from the tray.
  const clock = new SharedClock(page, bridge, MORNING);
  await openPage(page, bridge.pageUrl, clock);
  const panel = await openHistoryFromTray(page, bridge, screens, clock);
  await expect(sessionCount(page)).toHaveText(countText(total));

  // The calendar: every day of the twelve weeks with its focus minutes, future days apart.
  await expect(calendar(panel)).toBeVisible();
  const expectedCells = calendarLabels(seed);
  expect(await cellLabels(panel)).toEqual(expectedCells);
  const busiest = [...minutesByDay(seed)].sort((a, b) => b[1] - a[1])[0];
  expect(busiest[1]).toBeGreaterThanOrEqual(120);
  await expect(calendar(panel).getByRole('cell', { name: `${longDate(busiest[0])}: ${busiest[1]} focus minutes`, exact: true })).toHaveAttribute(
    'data-level',
    '4',
  );
  const idle = expectedCells.find((label) => label.endsWith(': 0 focus minutes'))!;
  await expect(calendar(panel).getByRole('cell', { name: idle, exact: true })).toHaveAttribute('data-level', '0');
  await expect(calendar(panel).getByRole('cell', { name: `${longDate(dateOf(dayMs(TODAY) + DAY_MS))}: still to come` })).toHaveAttribute(
    'data-level',
    'future',
  );

  // The charts: drawn, and their tables read the weeks' figures.
  const weeks = WEEK_STARTS.map(() => ({
    focus: 0,
    victories: new Map<string, number>(),
    flowWeighted: 0,
    flowWeight: 0,
    calibration: [] as number[],
  }));
  for (const s of shownSessions(seed)) {
    const week = weeks[weekIndex(s.workday)];
    week.focus += s.focus;
    if (s.record.victoryLevel) tally(week.victories, s.record.victoryLevel, 1);
    if (s.record.flowEfficiency !== null && s.record.actualDurationMinutes) {
      week.flowWeighted += s.record.flowEfficiency * s.record.actualDurationMinutes;
      week.flowWeight += s.record.actualDurationMinutes;
    }
  }
  for (const c of seed.calibrations) if (inShownWeeks(c.date)) weeks[weekIndex(c.date)].calibration.push(c.calibrationScore);
  const labels = WEEK_STARTS.map(shortDate);

  for (const title of ['Focus minutes per week', 'Victory levels per week', 'Flow efficiency per week', 'Calibration and final bandwidth', 'Best hours']) {
    const figure = panel.getByRole('figure', { name: title });
    await expect(figure).toBeVisible();
    await expect(figure.locator('canvas').first()).toBeVisible();
    await expect(figure).not.toContainText('Nothing recorded in these weeks.');
  }
  expect(await tableRows(panel.getByRole('figure', { name: 'Focus minutes per week' }).getByRole('table'))).toEqual([
    ['Period', 'Focus minutes'],
    ...weeks.map((w, i) => [labels[i], String(w.focus)]),
  ]);
  const victoryRows = await tableRows(panel.getByRole('figure', { name: 'Victory levels per week' }).getByRole('table'));
  const levels = victoryRows[0].slice(1);
  expect([...levels].sort()).toEqual(['Good', 'Legend', 'Minimum', 'Missed']);
  expect(victoryRows.slice(1)).toEqual(weeks.map((w, i) => [labels[i], ...levels.map((level) => String(w.victories.get(level) ?? 0))]));
  expect(await tableRows(panel.getByRole('figure', { name: 'Flow efficiency per week' }).getByRole('table'))).toEqual([
    ['Period', 'Flow efficiency'],
    ...weeks.map((w, i) => [labels[i], w.flowWeight ? String(Math.round((w.flowWeighted / w.flowWeight) * 10) / 10) : '–']),
  ]);
  const calibrationFigure = panel.getByRole('figure', { name: 'Calibration and final bandwidth' });
  const featuredWeek = weekIndex(featured.workday);
  expect(await tableRows(calibrationFigure.getByRole('table'))).toEqual([
    ['Period', 'Calibration', 'Final bandwidth'],
    ...weeks.map((w, i) => [
      labels[i],
      w.calibration.length ? String(Math.round(w.calibration.reduce((a, b) => a + b, 0) / w.calibration.length)) : '–',
      i === featuredWeek ? '81' : '–',
    ]),
  ]);
  await expect(calibrationFigure).toContainText('Final bandwidth from the 1 session that recorded one.');

  const flowByHour = Array.from({ length: 24 }, () => 0);
  for (const s of shownSessions(seed)) flowByHour[new Date(s.startMs).getUTCHours()] += s.flow;
  const best = flowByHour.indexOf(Math.max(...flowByHour));
  await expect(panel.getByRole('figure', { name: 'Best hours' })).toContainText(
    `Your best hour: sessions started at ${String(best).padStart(2, '0')}:00.`,
  );
  await screens.shoot('history-1-panel', 'history');

  // What pulled the user away, in the shown weeks only: the old sessions' app and site
  // would top both lists if they counted.
  expect(seed.sessions.some((s) => seed.stats.get(s.record.sessionId)?.appUsage[OLD_APP])).toBe(true);
  const away = panel.getByRole('heading', { name: 'What pulled you away' });
  await away.scrollIntoViewIfNeeded();
  await expectDistractions(panel, seed);
  await expect(panel.getByRole('list', { name: 'Top apps' })).not.toContainText(OLD_APP);
  await expect(panel.getByRole('list', { name: 'Top sites' })).not.toContainText(OLD_SITE);
  await screens.shoot('history-2-distractions', 'history');

  // ---- the session list and its filters -----------------------------------------------
  const list = panel.getByRole('list', { name: 'Sessions' });
  const mode = panel.getByRole('combobox', { name: 'Mode' });
  const victory = panel.getByRole('combobox', { name: 'Victory' });
  const from = panel.getByLabel('From', { exact: true });
  const to = panel.getByLabel('To', { exact: true });
  // Fifty rows at a time, newest first.
  await expectRows(list, expectedList(seed, {}).slice(0, 50));
  await panel.getByRole('button', { name: 'Show 50 more' }).click();
  await expectRows(list, expectedList(seed, {}).slice(0, 100));

  const filters: Array<[string, { mode: string; victory: string }, Filter]> = [
    ['Legend mode', { mode: 'Legend', victory: 'All results' }, { mode: 'Legend' }],
    ['Legend mode, Good result', { mode: 'Legend', victory: 'Good' }, { mode: 'Legend', victory: 'Good' }],
    ['Zen mode, Missed', { mode: 'Zen', victory: 'Missed' }, { mode: 'Zen', victory: 'Missed' }],
    ['unfinished sessions', { mode: 'All modes', victory: 'Unfinished' }, { victory: 'unfinished' }],
  ];
  for (const [what, choice, filter] of filters) {
    await mode.selectOption({ label: choice.mode });
    await victory.selectOption({ label: choice.victory });
    const expected = expectedList(seed, filter);
    expect(expected.length, what).toBeGreaterThan(0);
    expect(expected.length, what).toBeLessThan(total);
    await expect(sessionCount(page), what).toHaveText(countText(expected.length));
    await expectRows(list, expected.slice(0, 50));
  }
  // Unfinished sessions have no result and no length.
  await expect(list.getByRole('listitem').first()).toContainText('Unfinished');
  await expect(list.getByRole('listitem').first()).toContainText('–');

  // A fortnight of dates: the Sunday-night session that ran past midnight into the 19th
  // belongs to the 18th and is in; the one early on the 5th belongs to the 4th and is out.
  await victory.selectOption({ label: 'All results' });
  await from.fill('2026-01-05');
  await to.fill('2026-01-18');
  const fortnight = expectedList(seed, { from: '2026-01-05', to: '2026-01-18' });
  expect(fortnight.map((s) => s.record.startedAt)).toContain('2026-01-19T01:40:00.000Z');
  expect(fortnight.map((s) => s.record.startedAt)).not.toContain('2026-01-05T02:10:00.000Z');
  expect(fortnight).toContain(featured);
  await expect(sessionCount(page)).toHaveText(countText(fortnight.length));
  await expectRows(list, fortnight);
  await expect(list.getByRole('listitem').first()).toContainText('Mon 19 Jan 2026, 01:40');
  const featuredRow = list.getByRole('listitem').filter({ hasText: FEATURED.intention });
  await expect(featuredRow).toContainText('Wed 14 Jan 2026, 10:15');
  await expect(featuredRow).toContainText('Legend');
  await expect(featuredRow).toContainText('Good');
  await expect(featuredRow).toContainText('50 min');
  await sessionCount(page).scrollIntoViewIfNeeded();
  await screens.shoot('history-3-filtered', 'history');

  // With a mode as well.
  await mode.selectOption({ label: 'Flow' });
  const flowFortnight = expectedList(seed, { mode: 'Flow', from: '2026-01-05', to: '2026-01-18' });
  await expect(sessionCount(page)).toHaveText(countText(flowFortnight.length));
  await expectRows(list, flowFortnight);
  await mode.selectOption({ label: 'All modes' });
  await expect(sessionCount(page)).toHaveText(countText(fortnight.length));

  // ---- a past session -----------------------------------------------------------------
  await featuredRow.getByRole('button').click();
  const tape = page.getByRole('region', { name: 'The Game Tape' });
  const reflection = page.getByRole('region', { name: 'Reflection' });
  await expect(tape).toBeVisible();
  await expect(tape.getByText('Legend Mode', { exact: true })).toBeVisible();
  await expect(tape.getByTitle(/^Your achievement level/)).toContainText('Good');
  await expect(tape.getByTitle(/^Percentage of time you were in a focused flow state/)).toContainText(`${featured.record.flowEfficiency}%`);
  await expect(tape.getByTitle(/^Longest continuous period/)).toContainText('38m');
  await expect(tape.getByTitle(/^Times you switched/)).toContainText('3');
  await expect(tape.getByTitle(/^Number of intervention screens/)).toContainText('1');
  // The timeline is the seeded one, on the session's 50 minutes.
  await expect(tape.getByText('50m', { exact: true })).toBeVisible();
  expect(await tape.getByTestId('summary.timeline').locator('[title]').evaluateAll((blocks) => blocks.map((b) => b.getAttribute('title')))).toEqual([
    'working: 0-6 min',
    'flow: 6-38 min',
    'distracted: 38-41 min',
    'working: 41-50 min',
  ]);
  await expect(tape.getByRole('listitem').filter({ hasText: 'social media' })).toHaveText(/social media\s*2/);
  await expect(tape.getByRole('listitem').filter({ hasText: 'gaming' })).toHaveText(/gaming\s*1/);
  // Read-only: nothing to reflect on again, nothing to skip.
  await expect(tape.getByRole('button')).toHaveCount(0);
  await expect(reflection).toContainText(FEATURED.whatWentWell);
  await expect(reflection).toContainText(FEATURED.frictionNotes);
  await expect(reflection).toContainText('4 of 5 (Good)');
  await screens.expectWindow('history');
  await screens.shoot('history-4-past-game-tape', 'history');
  await reflection.getByRole('button', { name: '← Back to history' }).click();
  await expect(panel.getByRole('heading', { name: 'History', level: 2 })).toBeVisible();
  await expect(sessionCount(page)).toBeVisible();

  // A session whose reflection was skipped, and one without any.
  for (const [session, text] of [
    [seed.skipped, 'The reflection was skipped.'],
    [seed.unreflected, 'No reflection was written for this session.'],
  ] as const) {
    await from.fill(session.workday);
    await to.fill(session.workday);
    await list.getByRole('listitem').filter({ hasText: session.record.intention! }).getByRole('button').click();
    await expect(reflection).toContainText(text);
    await expect(tape.getByText(`${session.record.mode} Mode`, { exact: true })).toBeVisible();
    await reflection.getByRole('button', { name: '← Back to history' }).click();
    await expect(sessionCount(page)).toBeVisible();
  }

  // ---- export ---------------------------------------------------------------------------
  const exports = join(bridges.desktop.root, 'exports');
  mkdirSync(exports);
  const jsonPath = join(exports, 'quorvin-history.json');
  const csvPath = join(exports, 'quorvin-sessions.csv');
  const ids = seed.sessions.map((s) => s.record.sessionId);
  const saved = panel.getByRole('status').filter({ hasText: /^Saved / });
  const exportJson = panel.getByRole('button', { name: 'Export all (JSON)' });
  const exportCsv = panel.getByRole('button', { name: 'Export sessions (CSV)' });

  await bridge.post('/__test/dialog', { path: jsonPath });
  await exportJson.click();
  await expect(saved).toHaveText(`Saved all records (${total} sessions) to ${jsonPath}`);
  await screens.shoot('history-5-exported', 'history');
  const document = JSON.parse(readFileSync(jsonPath, 'utf8')) as {
    version: unknown;
    tables: Record<string, Array<Record<string, unknown>>>;
  };
  expect(document.version).toEqual(expect.any(Number));
  expect(document.tables.sessions.map((row) => row.id).sort()).toEqual([...ids].sort());
  expect(document.tables.sessions.find((row) => row.id === featured.record.sessionId)).toMatchObject({
    intention: FEATURED.intention,
    mode: 'Legend',
    victory_level: 'Good',
    actual_duration_minutes: 50,
  });
  expect(document.tables.calibrations.map((row) => row.date).sort()).toEqual(seed.calibrations.map((c) => c.date));
  expect(document.tables.reflections.map((row) => row.session_id).sort()).toEqual(seed.reflections.map((r) => r.sessionId).sort());
  expect(document.tables.session_telemetry_stats).toHaveLength(seed.stats.size);

  await bridge.post('/__test/dialog', { path: csvPath });
  await exportCsv.click();
  await expect(saved).toHaveText(`Saved sessions as CSV (${total} sessions) to ${csvPath}`);
  const lines = readFileSync(csvPath, 'utf8').split('\r\n');
  expect(lines.pop()).toBe('');
  expect(lines[0]).toMatch(/^id,started_at,ended_at,planned_duration_minutes,actual_duration_minutes,mode,intention,victory_level,/);
  // Oldest first, one line a session.
  expect(lines.slice(1).map((line) => line.split(',')[0])).toEqual(ids);
  expect(lines.find((line) => line.startsWith(featured.record.sessionId))).toContain('"Write the ""retry"" section, then review"');

  // Cancelled, or no answer from the dialog at all: nothing is written, nothing claims it was.
  for (const [button, answer] of [
    [exportJson, { path: null }],
    [exportCsv, undefined],
  ] as const) {
    if (answer) await bridge.post('/__test/dialog', answer);
    const replied = page.waitForResponse((response) => new URL(response.url()).pathname === '/__shell/exportData');
    await button.click();
    expect(await (await replied).json()).toEqual({ ok: { saved: false } });
    await expect(button).toBeEnabled();
    await expect(saved).toHaveCount(0);
    await expect(panel.getByRole('alert')).toHaveCount(0);
    expect(readdirSync(exports).sort()).toEqual(['quorvin-history.json', 'quorvin-sessions.csv']);
  }

  // An export cannot be imported over a history: the panel says why and keeps the list.
  await bridge.post('/__test/dialog', { path: jsonPath });
  await panel.getByRole('button', { name: 'Import' }).click();
  await expect(panel.getByRole('alert')).toContainText('import needs an empty store');
  await expect(sessionCount(page)).toBeVisible();
  expect(await bridge.invoke<unknown[]>('get_all_sessions')).toHaveLength(total);

  // The close cross: back to the bar.
  await panel.getByRole('button', { name: 'Close' }).click();
  await expect(panel).toBeHidden();
  await screens.expectWindow('hudOnly');
});

test('an export from another store brings the whole history back through "Import" into an empty one', async ({
  page,
  bridge,
  bridges,
  screens,
}) => {
  test.slow();
  // The twelve shown weeks of the year, with their calibrations, counters and reflections.
  const year = buildSeed();
  const ids = new Set(shownSessions(year).map((s) => s.record.sessionId));
  const seed: Seed = {
    ...year,
    sessions: shownSessions(year),
    calibrations: year.calibrations.filter((c) => inShownWeeks(c.date)),
    stats: new Map([...year.stats].filter(([id]) => ids.has(id))),
    reflections: year.reflections.filter((r) => ids.has(r.sessionId)),
  };
  const file = join(bridges.desktop.root, 'from-the-old-laptop.json');

  // The other store, exported as its own panel would.
  const elsewhere = new FakeDesktop([]);
  try {
    const source = await TestBridgeProcess.start(elsewhere);
    try {
      await source.setClock({ nowMs: MORNING, utcOffsetMinutes: 0 });
      await store(source, seed);
      await source.post('/__test/dialog', { path: file });
      expect(await source.post('/__shell/exportData', { format: 'json' })).toMatchObject({
        ok: { saved: true, sessions: seed.sessions.length },
      });
    } finally {
      await source.stop();
    }
  } finally {
    elsewhere.remove();
  }

  // This store has nothing but this morning's calibration.
  await bridge.setClock({ nowMs: MORNING, utcOffsetMinutes: 0 });
  await bridge.invoke('save_calibration', { data: seed.calibrations.find((c) => c.date === TODAY) });
  const clock = new SharedClock(page, bridge, MORNING);
  await openPage(page, bridge.pageUrl, clock);
  const panel = await openHistoryFromTray(page, bridge, screens, clock);
  await expect(sessionCount(page)).toHaveText('0 sessions');
  await expect(panel.getByRole('list', { name: 'Sessions' })).toHaveCount(0);
  for (const title of ['Focus minutes per week', 'Victory levels per week', 'Flow efficiency per week', 'Best hours']) {
    await expect(panel.getByRole('figure', { name: title })).toContainText('Nothing recorded in these weeks.');
  }
  await expect(panel).toContainText('No distractions recorded.');
  await expect(panel).toContainText('No distracting apps recorded.');
  await expect(panel).toContainText('No distracting sites recorded.');
  await expect(panel.getByRole('figure', { name: 'Best hours' })).toContainText('No flow recorded yet.');
  expect(await cellLabels(panel)).toEqual(calendarLabels({ ...seed, sessions: [] }));
  await screens.shoot('history-6-empty', 'history');

  // A cancelled open dialog changes nothing.
  await bridge.post('/__test/dialog', { path: null });
  const replied = page.waitForResponse((response) => new URL(response.url()).pathname === '/__shell/importData');
  await panel.getByRole('button', { name: 'Import' }).click();
  expect(await (await replied).json()).toEqual({ ok: { imported: false } });
  await expect(panel.getByRole('button', { name: 'Import' })).toBeEnabled();
  await expect(panel.getByRole('status').filter({ hasText: /^Imported/ })).toHaveCount(0);
  await expect(sessionCount(page)).toHaveText('0 sessions');

  await bridge.post('/__test/dialog', { path: file });
  await panel.getByRole('button', { name: 'Import' }).click();
  await expect(panel.getByRole('status').filter({ hasText: /^Imported/ })).toHaveText(
    `Imported ${seed.sessions.length} sessions, ${seed.calibrations.length} calibrations and ${seed.reflections.length} reflections.`,
  );
  // The panel reads the history again: everything the other store had is here.
  await expect(sessionCount(page)).toHaveText(countText(seed.sessions.length));
  expect(await cellLabels(panel)).toEqual(calendarLabels(seed));
  await expectDistractions(panel, seed);
  await expectRows(panel.getByRole('list', { name: 'Sessions' }), expectedList(seed, {}).slice(0, 50));
  await screens.shoot('history-7-imported', 'history');
  expect(await bridge.invoke('get_reflection', { sessionId: seed.featured.record.sessionId })).toMatchObject({
    whatWentWell: FEATURED.whatWentWell,
    frictionNotes: FEATURED.frictionNotes,
    closingEnergy: 4,
  });
  expect(await bridge.invoke('get_session', { sessionId: seed.featured.record.sessionId })).toEqual(seed.featured.record);
});
