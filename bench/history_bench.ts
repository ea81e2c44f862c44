// The history panel on the real program, with five years of history beside an empty store
// and a month of it. Run through bench/history_bench.sh, which builds the page, starts a
// virtual display and runs this with bench/history_bench.loader.mjs.
//
// 1. Seeds one data directory per data set through quorvin-testbridge: the program's own
//    core and store, opened as the program opens them, fed with the commands the page
//    sends at the end of each session (save_session, save_telemetry_stats,
//    evaluate_badges_for_session at the session's end time, save_reflection) and each
//    morning (save_calibration).
// 2. Per round and data set (the order turns each round): starts `quorvin --automation`
//    on it, waits for the idle bar, reads the PSS of all its processes, opens "History"
//    from the bar's right-click menu with xdotool as a person does, and reads the page's
//    performance timeline (ui/src/history/history_timing.ts): from the key press that
//    chooses the item to "history:ready" (every chart drawn), the page's own parts of that,
//    and each chart. Then the PSS again, and a second open in the same program (the
//    history chunk already loaded).
// 3. The native read and its JSON alone, through the bridge's /__shell/history, and the
//    payload's size, to tell the native read from the transfer into the page.
// Prints a table and writes every figure as JSON (--json).

import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type {
  CalibrationData,
  DistractionEvent,
  InterventionEvent,
  ReflectionObject,
  SessionMode,
  SessionRecord,
  SessionTelemetryStats,
  TimelineBlock,
  TimelineState,
  VictoryLevel,
} from '../ui/src/api/records';
import type { FakeDesktop } from '../ui/e2e/bridge_fixture';
import { TestBridgeProcess } from '../ui/e2e/bridge_fixture';
import { Quorvin, STARTED, TestHome } from '../ui/e2e-desktop/quorvin';
import { waitFor } from '../ui/e2e-desktop/wait';
import { geometry, Screenshot, x, xMust } from '../ui/e2e-desktop/x11';

const DAY_MS = 86_400_000;
const MINUTE_MS = 60_000;
const GOAL_MS = 300;

// ---- arguments ---------------------------------------------------------------------------

interface Options {
  rounds: number;
  years: number;
  json: string | null;
  screenshot: string | null;
  /** Keeps the seeded data directories here and takes them from here next time (for working on the page). */
  reuse: string | null;
}

function parseArgs(argv: string[]): Options {
  const options: Options = { rounds: 3, years: 5, json: null, screenshot: null, reuse: null };
  for (let i = 0; i < argv.length; i++) {
    const value = argv[i + 1];
    switch (argv[i]) {
      case '--rounds':
        options.rounds = Math.max(1, Number(value));
        i++;
        break;
      case '--years':
        options.years = Number(value) > 0 ? Number(value) : 5;
        i++;
        break;
      case '--json':
        options.json = value;
        i++;
        break;
      case '--screenshot':
        options.screenshot = value;
        i++;
        break;
      case '--reuse':
        options.reuse = value;
        i++;
        break;
      default:
        throw new Error(`history_bench: unknown argument ${argv[i]}`);
    }
  }
  return options;
}

// ---- the seed ----------------------------------------------------------------------------

/** A small deterministic generator, so every run seeds the same history. */
function generator(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const INTENTIONS = [
  'Write the quarterly report',
  'Refactor the billing module',
  'Review pull requests',
  'Draft the conference talk',
  'Study chapter 7',
  'Fix the flaky login test',
  'Plan next sprint',
  'Answer support tickets',
  'Design the onboarding screens',
  'Read the architecture proposal',
  'Prepare the invoice batch',
  'Practise scales',
];
const APPS = ['Visual Studio Code', 'Terminal', 'Firefox', 'Slack', 'GIMP', 'LibreOffice Writer', 'Zotero', 'Obsidian'];
const DISTRACTING_APPS = ['Steam', 'Discord', 'Spotify', 'Telegram', 'Thunderbird'];
const DOMAINS = ['youtube.com', 'reddit.com', 'news.ycombinator.com', 'twitter.com', 'bbc.co.uk', 'amazon.com', 'twitch.tv'];
const WORK_TABS = [
  { url: 'https://docs.python.org', title: 'Python docs' },
  { url: 'https://github.com', title: 'GitHub' },
  { url: 'https://developer.mozilla.org', title: 'MDN' },
];
const DISTRACTION_TYPES = ['social media', 'news', 'video', 'gaming', 'messaging', 'shopping'];
const INTERVENTIONS = ['delay_gate', 'block_screen', 'nudge', 'reset_ritual'];
const EMOTIONS = ['calm', 'focused', 'anxious', 'tired', 'energised'];

interface SeedSession {
  record: SessionRecord;
  stats: SessionTelemetryStats;
  badges: Record<string, unknown>;
  reflection: ReflectionObject | null;
  endMs: number;
}

interface Seed {
  sessions: SeedSession[];
  calibrations: CalibrationData[];
}

function pick<T>(random: () => number, list: readonly T[]): T {
  return list[Math.floor(random() * list.length)];
}

function between(random: () => number, low: number, high: number): number {
  return low + Math.floor(random() * (high - low + 1));
}

function dateText(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

/** A timeline over `minutes`, blocks of 3 to 15 minutes, mostly work and flow. */
function timeline(random: () => number, minutes: number): TimelineBlock[] {
  const blocks: TimelineBlock[] = [];
  for (let start = 0; start < minutes; ) {
    const end = Math.min(minutes, start + between(random, 3, 15));
    const roll = random();
    const state: TimelineState = roll < 0.45 ? 'working' : roll < 0.8 ? 'flow' : roll < 0.92 ? 'distracted' : 'reset';
    blocks.push({ start, end, state });
    start = end;
  }
  return blocks;
}

/** One day's sessions (0 to 4) and its morning calibration; `day` is a workday's midnight UTC. */
function seedDay(random: () => number, day: number, counter: { n: number }, seed: Seed): void {
  const workday = dateText(day);
  seed.calibrations.push({
    date: workday,
    calibrationScore: between(random, 35, 95),
    sleepHours: Math.round((5 + random() * 4) * 10) / 10,
    sleepQuality: between(random, 1, 10),
    emotionalResidue: between(random, 0, 5),
    emotionalState: pick(random, EMOTIONS),
    distractions: random() < 0.5 ? [pick(random, DISTRACTION_TYPES)] : [],
    timestamp: day + 7 * 3_600_000 + between(random, 0, 59) * MINUTE_MS,
  });
  const roll = random();
  const count = roll < 0.1 ? 0 : roll < 0.3 ? 1 : roll < 0.6 ? 2 : roll < 0.85 ? 3 : 4;
  const hours = [8, 10, 13, 15, 19, 21].filter(() => random() < 0.7).slice(0, count);
  for (const hour of hours) {
    counter.n += 1;
    const id = `bench-${String(counter.n).padStart(6, '0')}-${(Math.floor(random() * 0xffffffff) >>> 0).toString(16)}`;
    const modeRoll = random();
    const mode: SessionMode = modeRoll < 0.55 ? 'Flow' : modeRoll < 0.8 ? 'Zen' : 'Legend';
    const planned = mode === 'Zen' ? pick(random, [25, 30]) : mode === 'Flow' ? pick(random, [45, 60, 90]) : pick(random, [90, 120]);
    const outcome = random();
    const completed = outcome < 0.75;
    const pulled = outcome >= 0.95;
    const actual = completed ? planned : Math.max(5, Math.round(planned * (0.3 + random() * 0.6)));
    const startMs = day + hour * 3_600_000 + between(random, 0, 50) * MINUTE_MS;
    const endMs = startMs + actual * MINUTE_MS;
    const blocks = timeline(random, actual);
    const flow = blocks.filter((b) => b.state === 'flow').reduce((sum, b) => sum + b.end - b.start, 0);
    let longest = 0;
    let run = 0;
    for (const b of blocks) {
      run = b.state === 'working' || b.state === 'flow' ? run + b.end - b.start : 0;
      longest = Math.max(longest, run);
    }
    const distractions: DistractionEvent[] = [];
    for (const b of blocks.filter((b) => b.state === 'distracted')) {
      for (let k = between(random, 1, 2); k > 0; k--) {
        distractions.push({ timestamp: (b.start + random() * (b.end - b.start)) * MINUTE_MS, type: pick(random, DISTRACTION_TYPES) });
      }
    }
    distractions.forEach((d) => (d.timestamp = Math.round(d.timestamp)));
    const interventions: InterventionEvent[] = distractions
      .filter(() => random() < 0.4)
      .map((d) => ({ timestamp: d.timestamp + 2000, type: pick(random, INTERVENTIONS) }));
    const flowEfficiency = Math.round((flow / actual) * 1000) / 10;
    const victoryLevel: VictoryLevel = pulled
      ? 'Missed'
      : completed
        ? mode === 'Legend' && flowEfficiency > 40
          ? 'Legend'
          : flowEfficiency > 25
            ? 'Good'
            : 'Minimum'
        : random() < 0.5
          ? 'Minimum'
          : 'Missed';
    const apps = APPS.filter(() => random() < 0.4).slice(0, 4);
    const record: SessionRecord = {
      sessionId: id,
      startedAt: new Date(startMs).toISOString(),
      endedAt: new Date(endMs).toISOString(),
      plannedDurationMinutes: planned,
      actualDurationMinutes: actual,
      mode,
      intention: `${pick(random, INTENTIONS)}`,
      victoryLevel,
      flowEfficiency,
      longestStreakMinutes: longest,
      distractionAttempts: distractions.length,
      interventionsUsed: interventions.length,
      endReason: completed ? 'mission_complete' : pulled ? 'pulled_away' : 'stopping_early',
      endSubReason: completed ? null : pulled ? 'Meeting' : pick(random, ['Energy dropped', 'Task finished early', 'Interrupted']),
      timelineBlocks: blocks,
      distractionEvents: distractions,
      interventionEvents: interventions,
      whitelistedApps: (apps.length ? apps : ['Visual Studio Code']).map((appName) => ({ appName, purpose: random() < 0.5 ? 'work' : null })),
      whitelistedTabs: WORK_TABS.filter(() => random() < 0.5).map((tab) => ({ ...tab, purpose: null })),
    };
    const appUsage: Record<string, number> = {};
    for (const app of [...apps, ...DISTRACTING_APPS.filter(() => random() < 0.3)]) appUsage[app] = between(random, 1, 40);
    const domainVisits: Record<string, number> = {};
    for (const domain of DOMAINS.filter(() => random() < 0.35)) domainVisits[domain] = between(random, 1, 12);
    const stats: SessionTelemetryStats = {
      appSwitches: between(random, 5, 80),
      nonWhitelistedSwitches: distractions.length,
      tabSwitches: between(random, 0, 40),
      nonWhitelistedDomains: Object.keys(domainVisits).length,
      timeInWhitelisted: (actual - 3) * 60,
      timeInNonWhitelisted: 180,
      appUsage,
      domainVisits,
    };
    const badges = {
      sessionId: id,
      mode,
      durationMinutes: actual,
      finalBandwidth: between(random, 30, 98),
      distractionCount: distractions.length,
      delayGatesShown: interventions.filter((i) => i.type === 'delay_gate').length,
      delayGatesReturned: 0,
      blocksShown: interventions.filter((i) => i.type === 'block_screen').length,
      extensionsSurvived: 0,
      totalPenalties: distractions.length * 5,
      totalBonuses: Math.round(flow / 10),
      completed,
      quitEarly: !completed && !pulled,
    };
    const reflection: ReflectionObject | null =
      random() < 0.3
        ? {
            sessionId: id,
            whatWentWell: random() < 0.1 ? '' : 'Kept the phone in the other room and finished the outline.',
            frictionNotes: random() < 0.5 ? 'Slack pings after lunch.' : null,
            closingEnergy: between(random, 1, 5),
            skipped: random() < 0.1,
            createdAt: new Date(endMs).toISOString(),
          }
        : null;
    seed.sessions.push({ record, stats, badges, reflection, endMs });
  }
}

/** `days` workdays of history ending yesterday; `today` is today's workday date. */
function makeSeed(days: number, today: string): Seed {
  const random = generator(20_260_101 + days);
  const seed: Seed = { sessions: [], calibrations: [] };
  const counter = { n: 0 };
  const todayMs = Date.parse(`${today}T00:00:00Z`);
  for (let d = days; d >= 1; d--) seedDay(random, todayMs - d * DAY_MS, counter, seed);
  return seed;
}

// ---- data sets ---------------------------------------------------------------------------

interface DataSet {
  name: string;
  days: number;
  home: TestHome;
  sessions: number;
  calibrations: number;
  reflections: number;
  seedSeconds: number;
}

function dataDirOf(home: TestHome): string {
  return join(home.root, 'data', 'app.quorvin.desktop');
}

/** The bridge over the program's own data directory of `home` (same core, same store). */
async function bridgeOn(home: TestHome): Promise<TestBridgeProcess> {
  const dataDir = dataDirOf(home);
  mkdirSync(dataDir, { recursive: true });
  const desktop = {
    root: home.root,
    dataDir,
    dataHome: join(home.root, 'data'),
    dataDirs: home.shareDir,
    remove: () => undefined,
  } as unknown as FakeDesktop;
  return TestBridgeProcess.start(desktop);
}

/** Today calibrated, so the program starts at its idle bar. */
async function calibrateToday(bridge: TestBridgeProcess, today: string): Promise<void> {
  await bridge.invoke('save_calibration', {
    data: {
      date: today,
      calibrationScore: 70,
      sleepHours: 7,
      sleepQuality: 7,
      emotionalResidue: 1,
      emotionalState: 'calm',
      distractions: [],
      timestamp: 0,
    } satisfies CalibrationData,
  });
}

async function seedDataSet(name: string, days: number, reuse: string | null): Promise<DataSet> {
  const kept = reuse ? join(reuse, `days-${days}`) : null;
  if (kept && existsSync(join(kept, 'set.json'))) {
    const home = TestHome.create();
    cpSync(join(kept, 'data'), dataDirOf(home), { recursive: true });
    const described = JSON.parse(readFileSync(join(kept, 'set.json'), 'utf8')) as Omit<DataSet, 'home'>;
    // A store kept from an earlier workday holds that day's calibration, not today's: without
    // today's the program would open on the calibration screen instead of the idle bar.
    const bridge = await bridgeOn(home);
    try {
      await bridge.setClock(null);
      await calibrateToday(bridge, await bridge.invoke<string>('get_workday_date'));
    } finally {
      await bridge.stop();
    }
    return { ...described, name, home };
  }
  const set = await seedFresh(name, days);
  if (kept) {
    rmSync(kept, { recursive: true, force: true });
    cpSync(dataDirOf(set.home), join(kept, 'data'), { recursive: true });
    const { home: _home, ...described } = set;
    writeFileSync(join(kept, 'set.json'), JSON.stringify(described));
  }
  return set;
}

async function seedFresh(name: string, days: number): Promise<DataSet> {
  const home = TestHome.create();
  const bridge = await bridgeOn(home);
  const started = Date.now();
  try {
    await bridge.setClock(null);
    const today = await bridge.invoke<string>('get_workday_date');
    const seed = makeSeed(days, today);
    const offset = -new Date().getTimezoneOffset();
    await bridge.invoke('init_badges');
    const byDay = new Map<string, SeedSession[]>();
    for (const s of seed.sessions) {
      const day = s.record.startedAt.slice(0, 10);
      byDay.set(day, [...(byDay.get(day) ?? []), s]);
    }
    for (const calibration of seed.calibrations) {
      await bridge.setClock({ nowMs: calibration.timestamp, utcOffsetMinutes: offset });
      await bridge.invoke('save_calibration', { data: calibration });
      for (const s of byDay.get(calibration.date) ?? []) {
        // What the page sends when a session ends, at the session's end.
        await bridge.setClock({ nowMs: s.endMs, utcOffsetMinutes: offset });
        await bridge.invoke('save_session', { session: s.record });
        await bridge.invoke('save_telemetry_stats', { sessionId: s.record.sessionId, stats: s.stats });
        await bridge.invoke('evaluate_badges_for_session', { stats: s.badges });
        if (s.reflection) await bridge.invoke('save_reflection', { reflection: s.reflection });
      }
    }
    await bridge.setClock(null);
    await calibrateToday(bridge, today);
    return {
      name,
      days,
      home,
      sessions: seed.sessions.length,
      calibrations: seed.calibrations.length + 1,
      reflections: seed.sessions.filter((s) => s.reflection).length,
      seedSeconds: (Date.now() - started) / 1000,
    };
  } finally {
    await bridge.stop();
  }
}

// ---- the program -------------------------------------------------------------------------

function childrenOf(pid: number): number[] {
  const found: number[] = [];
  const queue = [pid];
  const parents = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(parent, [...(parents.get(parent) ?? []), Number(entry)]);
    } catch {
      // Gone meanwhile.
    }
  }
  while (queue.length) {
    for (const child of parents.get(queue.pop()!) ?? []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

/** PSS in MiB of the program and every process below it (WebKit's web and network processes). */
function pssMiB(pid: number): number {
  let kib = 0;
  for (const p of [pid, ...childrenOf(pid)]) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (match) kib += Number(match[1]);
    } catch {
      // A process without a readable rollup (gone, or a kernel thread) adds nothing.
    }
  }
  return kib / 1024;
}

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** The popup menu the bar's right-click opens, once it is mapped. */
function popupMenu(): string | null {
  for (const window of x('xdotool', 'search', '--onlyvisible', '--classname', '^quorvin$').split(/\s+/).filter(Boolean)) {
    if (x('xprop', '-id', window, '_NET_WM_WINDOW_TYPE').includes('_NET_WM_WINDOW_TYPE_POPUP_MENU')) return window;
  }
  return null;
}

/**
 * Right-clicks the bar and chooses "History" with the keyboard (third item from the bottom:
 * History, Start at Login, Quit Quorvin). Returns the wall-clock time of the key press
 * that chose it.
 */
async function chooseHistory(bar: string): Promise<number> {
  const g = geometry(bar);
  if (!g) throw new Error('the bar has no geometry');
  xMust('xdotool', 'mousemove', String(g.x + 24), String(g.y + Math.floor(g.height / 2)));
  xMust('xdotool', 'click', '3');
  await waitFor('the bar menu to open', popupMenu, { timeout: 15_000, interval: 50 });
  // From the menu's end: "Quit Quorvin", "Start at Login", "Silence notifications during
  // sessions", then "History" (the bar's menu is the tray's, src/shell/tray_menu.cpp).
  for (let i = 0; i < 4; i++) xMust('xdotool', 'key', 'Up');
  const chosen = Date.now();
  xMust('xdotool', 'key', 'Return');
  return chosen;
}

interface Entry {
  name: string;
  entryType: string;
  startTime: number;
  duration: number;
}

interface OpenFigures {
  /** Key press choosing "History" to the frame showing the charts painted, wall clock. */
  requestToShownMs: number;
  /** Key press choosing "History" to every chart drawn, wall clock. */
  requestToReadyMs: number;
  /** The panel mounted to every chart drawn, page clock. */
  openToReadyMs: number;
  loadMs: number;
  viewMs: number;
  charts: Record<string, number>;
  canvases: number;
  /** The page's marks and measures, their times from "history:open". */
  entries: Entry[];
}

async function pageTimeline(q: Quorvin): Promise<{ origin: number; entries: Entry[] }> {
  return (await q.driver.executeScript(
    'return { origin: performance.timeOrigin, entries: performance.getEntries().filter((e) => e.entryType === "mark" || e.entryType === "measure").map((e) => ({ name: e.name, entryType: e.entryType, startTime: e.startTime, duration: e.duration })) };',
  )) as { origin: number; entries: Entry[] };
}

async function openHistory(q: Quorvin, bar: string): Promise<OpenFigures> {
  await q.driver.executeScript('performance.clearMarks(); performance.clearMeasures();');
  const chosen = await chooseHistory(bar);
  const ready = await waitFor(
    'history:ready',
    async () => {
      const { origin, entries } = await pageTimeline(q);
      const measure = entries.find((e) => e.entryType === 'measure' && e.name === 'history:ready');
      const shown = entries.find((e) => e.entryType === 'measure' && e.name === 'history:shown');
      return measure && shown ? { origin, entries, measure, shown } : null;
    },
    { timeout: 60_000, interval: 50 },
  );
  const of = (name: string) => ready.entries.find((e) => e.entryType === 'measure' && e.name === name)?.duration ?? NaN;
  const charts: Record<string, number> = {};
  for (const e of ready.entries) if (e.entryType === 'measure' && e.name.startsWith('chart:')) charts[e.name.slice(6)] = e.duration;
  const canvases = (await q.driver.executeScript(
    'const panel = document.querySelector(\'section[aria-label="History"]\'); return panel ? panel.querySelectorAll("canvas").length : -1;',
  )) as number;
  const readyAt = ready.origin + ready.measure.startTime + ready.measure.duration;
  const shownAt = ready.origin + ready.shown.startTime + ready.shown.duration;
  const openAt = ready.measure.startTime;
  return {
    requestToShownMs: shownAt - chosen,
    requestToReadyMs: readyAt - chosen,
    openToReadyMs: ready.measure.duration,
    loadMs: of('history:load'),
    viewMs: of('history:view'),
    charts,
    canvases,
    entries: ready.entries.map((e) => ({ ...e, startTime: e.startTime - openAt })),
  };
}

async function closeHistory(q: Quorvin): Promise<void> {
  await q.getByRole('region', { name: 'History' }).getByRole('button', { name: 'Close' }).click();
  await q.getByRole('region', { name: 'History' }).waitForGone();
}

interface RunFigures {
  dataSet: string;
  round: number;
  pssBeforeMiB: number;
  pssAfterMiB: number;
  first: OpenFigures;
  second: OpenFigures;
}

async function measure(set: DataSet, round: number, screenshot: string | null): Promise<RunFigures> {
  const q = await Quorvin.launch(set.home);
  try {
    await q.waitForLine(STARTED, { timeout: 60_000 });
    await q.getByRole('button', { name: 'Start Session' }).waitFor(60_000);
    const bar = await q.mainWindow();
    // Start-up work (badge and streak checks, the app scan) settles before the first reading.
    await pause(3000);
    const pssBeforeMiB = pssMiB(q.pid);
    const first = await openHistory(q, bar);
    await pause(1500);
    const pssAfterMiB = pssMiB(q.pid);
    if (screenshot) Screenshot.take(screenshot);
    await closeHistory(q);
    await pause(500);
    const second = await openHistory(q, bar);
    await closeHistory(q);
    return { dataSet: set.name, round, pssBeforeMiB, pssAfterMiB, first, second };
  } catch (error) {
    process.stderr.write(`--- quorvin output (${set.name}, round ${round}) ---\n${q.output()}\n`);
    throw error;
  } finally {
    await q.stop();
  }
}

// ---- the native read alone ---------------------------------------------------------------

interface NativeFigures {
  dataSet: string;
  /** POST /__shell/history to its first byte: the core's read_history and its JSON text. */
  readAndDumpMs: number[];
  /** The whole answer, received and parsed by Node. */
  totalMs: number[];
  bytes: number;
}

async function nativeRead(set: DataSet, times: number): Promise<NativeFigures> {
  const bridge = await bridgeOn(set.home);
  const figures: NativeFigures = { dataSet: set.name, readAndDumpMs: [], totalMs: [], bytes: 0 };
  try {
    for (let i = 0; i <= times; i++) {
      const started = performance.now();
      const response = await fetch(`${bridge.origin}/__shell/history`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Quorvin-Token': bridge.token },
        body: '{}',
      });
      const headers = performance.now();
      const text = await response.text();
      const parsed = JSON.parse(text) as { ok?: { sessions: unknown[] } };
      const done = performance.now();
      if (!parsed.ok) throw new Error(`/__shell/history failed: ${text.slice(0, 200)}`);
      if (i === 0) continue; // the first read warms the page cache
      figures.readAndDumpMs.push(headers - started);
      figures.totalMs.push(done - started);
      figures.bytes = Buffer.byteLength(text);
    }
  } finally {
    await bridge.stop();
  }
  return figures;
}

// ---- figures -----------------------------------------------------------------------------

function median(values: number[]): number {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function minOf(values: number[]): number {
  return Math.min(...values.filter(Number.isFinite));
}

const f = (value: number, digits = 0) => (Number.isFinite(value) ? value.toFixed(digits) : '–');
const minMed = (values: number[], digits = 0) => `${f(minOf(values), digits)} / ${f(median(values), digits)}`;

function uptime(): string {
  return execFileSync('uptime', { encoding: 'utf8' }).trim();
}

function report(sets: DataSet[], runs: RunFigures[], native: NativeFigures[], loads: string[]): string {
  const lines: string[] = [];
  lines.push('History panel on the real program (min / median over rounds, ms unless marked)');
  for (const load of loads) lines.push(`  ${load}`);
  lines.push('');
  const header = ['', ...sets.map((s) => `${s.name} (${s.sessions} sessions)`)];
  const rows: string[][] = [];
  const per = (pickValue: (r: RunFigures) => number, digits = 0) =>
    sets.map((s) => minMed(runs.filter((r) => r.dataSet === s.name).map(pickValue), digits));
  rows.push([`first open: request → charts painted (goal ≤ ${GOAL_MS})`, ...per((r) => r.first.requestToShownMs)]);
  rows.push(['first open: request → charts drawn', ...per((r) => r.first.requestToReadyMs)]);
  rows.push(['first open: panel mounted → charts drawn', ...per((r) => r.first.openToReadyMs)]);
  rows.push(['first open: history:load (read + transfer)', ...per((r) => r.first.loadMs)]);
  rows.push(['first open: history:view (aggregation)', ...per((r) => r.first.viewMs)]);
  rows.push(['second open: request → charts painted', ...per((r) => r.second.requestToShownMs)]);
  rows.push(['second open: history:load', ...per((r) => r.second.loadMs)]);
  rows.push(['second open: history:view', ...per((r) => r.second.viewMs)]);
  const titles = [...new Set(runs.flatMap((r) => Object.keys(r.first.charts)))];
  for (const title of titles) {
    rows.push([`chart "${title}" (first open)`, ...per((r) => r.first.charts[title] ?? NaN, 1)]);
  }
  const allCharts = (o: OpenFigures) => Object.values(o.charts).reduce((sum, v) => sum + v, 0);
  rows.push(['all charts (first open)', ...per((r) => allCharts(r.first), 1)]);
  rows.push(['all charts (second open)', ...per((r) => allCharts(r.second), 1)]);
  rows.push(['canvases drawn', ...sets.map((s) => String(runs.find((r) => r.dataSet === s.name)?.first.canvases ?? '–'))]);
  rows.push(['PSS before open (MiB)', ...per((r) => r.pssBeforeMiB, 1)]);
  rows.push(['PSS after open (MiB)', ...per((r) => r.pssAfterMiB, 1)]);
  rows.push(['PSS growth (MiB)', ...per((r) => r.pssAfterMiB - r.pssBeforeMiB, 1)]);
  rows.push([
    'bridge: read_history + JSON text',
    ...sets.map((s) => minMed(native.find((n) => n.dataSet === s.name)?.readAndDumpMs ?? [], 1)),
  ]);
  rows.push([
    'bridge: … + HTTP + JSON.parse in Node',
    ...sets.map((s) => minMed(native.find((n) => n.dataSet === s.name)?.totalMs ?? [], 1)),
  ]);
  rows.push([
    'history payload (KiB)',
    ...sets.map((s) => f((native.find((n) => n.dataSet === s.name)?.bytes ?? NaN) / 1024)),
  ]);
  const widths = header.map((_, i) => Math.max(...[header, ...rows].map((row) => row[i].length)));
  const line = (row: string[]) => `| ${row.map((cell, i) => cell.padEnd(widths[i])).join(' | ')} |`;
  lines.push(line(header));
  lines.push(`|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`);
  for (const row of rows) lines.push(line(row));
  return lines.join('\n');
}

// ---- main --------------------------------------------------------------------------------

async function main(): Promise<void> {
  const options = parseArgs(process.argv.slice(2));
  if (!process.env.DISPLAY) throw new Error('history_bench: no DISPLAY; run it through bench/history_bench.sh');
  const loads = [`start: ${uptime()}`];
  const sets: DataSet[] = [];
  try {
    for (const [name, days] of [
      ['empty', 0],
      ['one month', 30],
      [`${options.years} years`, Math.round(options.years * 365.25)],
    ] as const) {
      const set = await seedDataSet(name, days, options.reuse);
      sets.push(set);
      process.stderr.write(
        `seeded ${name}: ${set.sessions} sessions, ${set.calibrations} calibrations, ${set.reflections} reflections in ${set.seedSeconds.toFixed(1)} s\n`,
      );
    }
    loads.push(`seeded: ${uptime()}`);

    const runs: RunFigures[] = [];
    for (let round = 1; round <= options.rounds; round++) {
      // Each round starts with another data set, so none always runs first or last.
      const order = sets.map((_, i) => sets[(i + round - 1) % sets.length]);
      for (const set of order) {
        const shot = options.screenshot && round === 1 && set === sets[sets.length - 1] ? options.screenshot : null;
        const run = await measure(set, round, shot);
        runs.push(run);
        process.stderr.write(
          `round ${round} ${set.name}: request→shown ${f(run.first.requestToShownMs)} ms (load ${f(run.first.loadMs)}, view ${f(run.first.viewMs)}), ` +
            `again ${f(run.second.requestToShownMs)} ms, PSS ${f(run.pssBeforeMiB, 1)} → ${f(run.pssAfterMiB, 1)} MiB\n`,
        );
      }
    }
    loads.push(`measured: ${uptime()}`);

    const native: NativeFigures[] = [];
    for (const set of sets) native.push(await nativeRead(set, Math.max(5, options.rounds)));
    loads.push(`end: ${uptime()}`);

    const table = report(sets, runs, native, loads);
    process.stdout.write(`${table}\n`);
    if (options.json) {
      const described = sets.map(({ home: _home, ...rest }) => rest);
      writeFileSync(options.json, JSON.stringify({ loads, dataSets: described, runs, native }, null, 2));
    }
  } finally {
    for (const set of sets) set.home.remove();
  }
}

main().catch((error: unknown) => {
  process.stderr.write(`${error instanceof Error ? error.stack : String(error)}\n`);
  process.exit(1);
});
