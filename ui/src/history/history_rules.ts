// What the history panel shows, computed from the stored records: days are workdays (a
// day starts at 05:00 local time), weeks are ISO weeks (Monday first) of those workdays.
// Every function here is pure; the clock and the time zone come in as arguments.

import type { CalibrationData, SessionMode, SessionRecord, TimelineBlock, TimelineState, VictoryLevel } from '../api/records';
import { isAppWhitelisted, isDomainWhitelisted, isOwnApp } from '../scoring/categorize';

// ---- calendar ---------------------------------------------------------------------------

/** A moment broken down in the user's local time. */
export interface LocalParts {
  year: number;
  /** 1–12 */
  month: number;
  day: number;
  hour: number;
  minute: number;
}

export type ToLocal = (epochMs: number) => LocalParts;

/** The machine's own time zone. */
export const systemLocal: ToLocal = (ms) => {
  const d = new Date(ms);
  return { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate(), hour: d.getHours(), minute: d.getMinutes() };
};

/** A fixed offset from UTC, for tests and for reasoning about one zone. */
export function fixedOffset(offsetMinutes: number): ToLocal {
  return (ms) => {
    const d = new Date(ms + offsetMinutes * 60_000);
    return {
      year: d.getUTCFullYear(),
      month: d.getUTCMonth() + 1,
      day: d.getUTCDate(),
      hour: d.getUTCHours(),
      minute: d.getUTCMinutes(),
    };
  };
}

const DAY_MS = 86_400_000;
export const WORKDAY_START_HOUR = 5;

/** Days since 1970-01-01 of a calendar date; dates are compared and stepped as these. */
export type DayNumber = number;

export function dayNumber(year: number, month: number, day: number): DayNumber {
  return Math.round(Date.UTC(year, month - 1, day) / DAY_MS);
}

export function dayDate(day: DayNumber): string {
  return new Date(day * DAY_MS).toISOString().slice(0, 10);
}

/** "2025-03-04" → its day number; null for anything else. */
export function parseDate(text: string): DayNumber | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const day = dayNumber(Number(m[1]), Number(m[2]), Number(m[3]));
  return dayDate(day) === text ? day : null;
}

/** The workday an instant belongs to: before 05:00 local time it is still the day before. */
export function workdayOf(epochMs: number, toLocal: ToLocal): DayNumber {
  const p = toLocal(epochMs);
  const day = dayNumber(p.year, p.month, p.day);
  return p.hour < WORKDAY_START_HOUR ? day - 1 : day;
}

/** Monday = 0 … Sunday = 6. 1970-01-01 was a Thursday. */
export function weekday(day: DayNumber): number {
  return (((day + 3) % 7) + 7) % 7;
}

export function mondayOf(day: DayNumber): DayNumber {
  return day - weekday(day);
}

/** The ISO week key ("2026-W01") of a day: the week belongs to the year of its Thursday. */
export function isoWeekKey(day: DayNumber): string {
  const thursday = mondayOf(day) + 3;
  const year = new Date(thursday * DAY_MS).getUTCFullYear();
  const week = Math.floor((thursday - dayNumber(year, 1, 1)) / 7) + 1;
  return `${year}-W${String(week).padStart(2, '0')}`;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const WEEKDAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];

/** "3 Mar" */
export function shortDate(day: DayNumber): string {
  const d = new Date(day * DAY_MS);
  return `${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]}`;
}

/** "Mon 3 Mar 2025" */
export function longDate(day: DayNumber): string {
  const d = new Date(day * DAY_MS);
  return `${WEEKDAYS[weekday(day)]} ${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]} ${d.getUTCFullYear()}`;
}

export function weekdayName(index: number): string {
  return WEEKDAYS[index] ?? '';
}

// ---- per session ------------------------------------------------------------------------

/**
 * What the panel knows of a past session: the part of its record the overview and list show.
 * The lists come as the "history" operation sent them and are checked where they are read:
 * only the sessions of the shown weeks are ever read past their scalar fields.
 */
export interface HistorySession
  extends Pick<SessionRecord, 'sessionId' | 'startedAt' | 'actualDurationMinutes' | 'mode' | 'intention' | 'victoryLevel' | 'flowEfficiency'> {
  /** The timeline flattened: start, end, state, start, end, state, … */
  timeline: ReadonlyArray<unknown>;
  /** The type of each of its distraction events. */
  distractionTypes: ReadonlyArray<unknown>;
  whitelistedAppNames: ReadonlyArray<unknown>;
  whitelistedUrls: ReadonlyArray<unknown>;
  /** Its stored counters: minutes by app and visits by domain; null without counters. */
  appUsage: Record<string, number> | null;
  domainVisits: Record<string, number> | null;
  /** The bandwidth it ended on, kept with its outcome when it completed; null when not known. */
  finalBandwidth: number | null;
}

/** A timeline as the history sends it: its blocks flattened into start, end, state triples. */
export function flatTimeline(blocks: ReadonlyArray<TimelineBlock>): Array<number | TimelineState> {
  return blocks.flatMap((b) => [b.start, b.end, b.state]);
}

function startMs(session: Pick<SessionRecord, 'startedAt'>): number | null {
  const ms = Date.parse(session.startedAt);
  return Number.isFinite(ms) ? ms : null;
}

/** Minutes of the flat timeline's blocks in one of `states`; triples that are not a block count nothing. */
function blockMinutes(timeline: ReadonlyArray<unknown>, states: ReadonlyArray<TimelineState>): number {
  let total = 0;
  for (let i = 0; i + 2 < timeline.length; i += 3) {
    const [start, end, state] = [timeline[i], timeline[i + 1], timeline[i + 2]];
    if (typeof start !== 'number' || typeof end !== 'number' || !states.includes(state as TimelineState)) continue;
    if (Number.isFinite(end - start) && end > start) total += end - start;
  }
  return total;
}

/**
 * Minutes spent working or in flow: the session's actual length less its distracted and
 * reset blocks. A session that never ended (no actual length) counts its timeline's
 * working and flow blocks instead.
 */
export function focusMinutes(session: Pick<HistorySession, 'actualDurationMinutes' | 'timeline'>): number {
  const actual = session.actualDurationMinutes;
  if (typeof actual !== 'number' || !Number.isFinite(actual)) return blockMinutes(session.timeline, ['working', 'flow']);
  return Math.max(0, actual - blockMinutes(session.timeline, ['distracted', 'reset']));
}

export function flowMinutes(session: Pick<HistorySession, 'timeline'>): number {
  return blockMinutes(session.timeline, ['flow']);
}

// ---- the window the panel looks at ------------------------------------------------------

export const HEATMAP_WEEKS = 12;

export interface HistoryInput {
  sessions: HistorySession[];
  calibrations: CalibrationData[];
}

export interface HistoryWindow {
  /** The Monday the first shown week starts on. */
  firstDay: DayNumber;
  /** Today's workday; days after it are in the future. */
  today: DayNumber;
  /** Monday of each shown week, oldest first. */
  weeks: DayNumber[];
}

export function historyWindow(nowMs: number, toLocal: ToLocal, weeks = HEATMAP_WEEKS): HistoryWindow {
  const today = workdayOf(nowMs, toLocal);
  const lastMonday = mondayOf(today);
  const firstDay = lastMonday - (weeks - 1) * 7;
  return { firstDay, today, weeks: Array.from({ length: weeks }, (_, i) => firstDay + i * 7) };
}

/**
 * The date from which the history's sessions must come with their details: two days before
 * the first shown workday, compared with a session's start as stored (UTC). A workday starts at
 * 05:00 local time, which is the day before in UTC east of UTC+5, so one day would do; the
 * second is a margin. Older sessions only appear in the list, which needs no details.
 */
export function detailSince(nowMs: number, toLocal: ToLocal): string {
  return dayDate(historyWindow(nowMs, toLocal).firstDay - 2);
}

/** Each session with its workday; sessions whose start cannot be read are left out. */
export interface PlacedSession {
  session: HistorySession;
  day: DayNumber;
  startHour: number;
  /** The start instant, read once so that sorting thousands of sessions parses nothing. */
  startMs: number;
}

export function placeSessions(sessions: HistorySession[], toLocal: ToLocal): PlacedSession[] {
  const out: PlacedSession[] = [];
  for (const session of sessions) {
    const ms = startMs(session);
    if (ms === null) continue;
    const local = toLocal(ms);
    const day = dayNumber(local.year, local.month, local.day);
    out.push({ session, day: local.hour < WORKDAY_START_HOUR ? day - 1 : day, startHour: local.hour, startMs: ms });
  }
  return out;
}

function inWindow(day: DayNumber, win: HistoryWindow): boolean {
  return day >= win.firstDay && day <= win.today;
}

// ---- heat-map ---------------------------------------------------------------------------

export interface HeatCell {
  day: DayNumber;
  date: string;
  minutes: number;
  /** 0 (nothing) … 4 (two hours or more); null for days still to come. */
  level: number | null;
  label: string;
}

/** Focus minutes at which a day reaches each level above 0. */
export const HEAT_LEVELS = [1, 30, 60, 120] as const;

export function heatLevel(minutes: number): number {
  let level = 0;
  for (const floor of HEAT_LEVELS) if (minutes >= floor) level += 1;
  return level;
}

/** Seven rows (Monday first) of one cell per shown week. */
export function heatmap(placed: PlacedSession[], win: HistoryWindow): HeatCell[][] {
  const minutes = new Map<DayNumber, number>();
  for (const p of placed) {
    if (!inWindow(p.day, win)) continue;
    minutes.set(p.day, (minutes.get(p.day) ?? 0) + focusMinutes(p.session));
  }
  return Array.from({ length: 7 }, (_, row) =>
    win.weeks.map((monday) => {
      const day = monday + row;
      const future = day > win.today;
      const total = Math.round(minutes.get(day) ?? 0);
      return {
        day,
        date: dayDate(day),
        minutes: total,
        level: future ? null : heatLevel(total),
        label: future ? `${longDate(day)}: still to come` : `${longDate(day)}: ${total} focus minutes`,
      };
    }),
  );
}

// ---- weekly series ----------------------------------------------------------------------

export const VICTORY_ORDER: ReadonlyArray<VictoryLevel> = ['Legend', 'Good', 'Minimum', 'Missed'];

export interface WeekSummary {
  monday: DayNumber;
  key: string;
  label: string;
  focusMinutes: number;
  victories: Record<VictoryLevel, number>;
  /** Flow efficiency weighted by session length, 0–100; null without any. */
  flowEfficiency: number | null;
  /** Mean calibration score of the week's workdays; null without any. */
  calibration: number | null;
  /** Mean final bandwidth of the week's sessions that recorded one; null without any. */
  finalBandwidth: number | null;
  finalBandwidthSessions: number;
}

function mean(values: number[]): number | null {
  return values.length ? values.reduce((a, b) => a + b, 0) / values.length : null;
}

export function weeklySummaries(placed: PlacedSession[], calibrations: CalibrationData[], win: HistoryWindow): WeekSummary[] {
  const index = new Map<DayNumber, number>(win.weeks.map((monday, i) => [monday, i]));
  const acc = win.weeks.map(() => ({
    focus: 0,
    victories: { Legend: 0, Good: 0, Minimum: 0, Missed: 0 } as Record<VictoryLevel, number>,
    flowWeighted: 0,
    flowWeight: 0,
    flowPlain: [] as number[],
    calibration: [] as number[],
    bandwidth: [] as number[],
  }));
  for (const p of placed) {
    if (!inWindow(p.day, win)) continue;
    const a = acc[index.get(mondayOf(p.day))!];
    const s = p.session;
    a.focus += focusMinutes(s);
    if (s.victoryLevel && s.victoryLevel in a.victories) a.victories[s.victoryLevel] += 1;
    if (typeof s.flowEfficiency === 'number' && Number.isFinite(s.flowEfficiency)) {
      const weight = typeof s.actualDurationMinutes === 'number' && s.actualDurationMinutes > 0 ? s.actualDurationMinutes : 0;
      a.flowWeighted += s.flowEfficiency * weight;
      a.flowWeight += weight;
      a.flowPlain.push(s.flowEfficiency);
    }
    const bandwidth = s.finalBandwidth;
    if (typeof bandwidth === 'number' && Number.isFinite(bandwidth)) a.bandwidth.push(bandwidth);
  }
  // Dates compare as text: anything before the first shown day or after today is skipped
  // without parsing it (years of calibrations, twelve weeks shown).
  const [first, last] = [dayDate(win.firstDay), dayDate(win.today)];
  for (const c of calibrations) {
    if (typeof c.date !== 'string' || c.date < first || c.date > last) continue;
    const day = parseDate(c.date);
    if (day === null || !inWindow(day, win) || !Number.isFinite(c.calibrationScore)) continue;
    acc[index.get(mondayOf(day))!].calibration.push(c.calibrationScore);
  }
  return win.weeks.map((monday, i) => {
    const a = acc[i];
    return {
      monday,
      key: isoWeekKey(monday),
      label: shortDate(monday),
      focusMinutes: Math.round(a.focus),
      victories: a.victories,
      // Sessions of no recorded length still count when they are all there is.
      flowEfficiency: a.flowWeight > 0 ? a.flowWeighted / a.flowWeight : mean(a.flowPlain),
      calibration: mean(a.calibration),
      finalBandwidth: mean(a.bandwidth),
      finalBandwidthSessions: a.bandwidth.length,
    };
  });
}

/**
 * Running totals for drawing stacked bars: the first series is the whole stack, each next
 * one the stack without the level before it, so bars drawn in this order show every level
 * as its own band.
 */
export function stackedVictories(weeks: WeekSummary[]): { level: VictoryLevel; tops: number[] }[] {
  const levels = [...VICTORY_ORDER].reverse(); // Missed on top … Legend at the bottom
  return levels.map((level, i) => ({
    level,
    tops: weeks.map((w) => levels.slice(i).reduce((sum, l) => sum + w.victories[l], 0)),
  }));
}

// ---- what pulled the user away ----------------------------------------------------------

export interface Ranked {
  name: string;
  count: number;
}

function ranked(counts: Map<string, number>, limit: number): Ranked[] {
  return [...counts.entries()]
    .filter(([, count]) => count > 0)
    .map(([name, count]) => ({ name, count }))
    .sort((a, b) => b.count - a.count || a.name.localeCompare(b.name))
    .slice(0, limit);
}

/** Distractions recorded in the sessions, by category ("social media", "gaming", …). */
export function distractionsByCategory(placed: PlacedSession[], win: HistoryWindow): Ranked[] {
  const counts = new Map<string, number>();
  for (const p of placed) {
    if (!inWindow(p.day, win)) continue;
    for (const type of p.session.distractionTypes) {
      const name = typeof type === 'string' && type ? type : 'unknown';
      counts.set(name, (counts.get(name) ?? 0) + 1);
    }
  }
  return ranked(counts, Number.POSITIVE_INFINITY);
}

export const TOP_LIMIT = 5;

/** The non-blank texts of a whitelist's names; anything else is skipped. */
function names(list: ReadonlyArray<unknown>): string[] {
  return list.filter((name): name is string => typeof name === 'string' && name.trim() !== '');
}

/**
 * The distracting applications and sites the stored counters name most often. The counters
 * record every app and site a session visited, so what that session allowed (and Quorvin itself)
 * is left out: those did not pull anyone away.
 */
export function topDistractions(placed: PlacedSession[], win: HistoryWindow, limit = TOP_LIMIT): { apps: Ranked[]; sites: Ranked[] } {
  const apps = new Map<string, number>();
  const sites = new Map<string, number>();
  const add = (
    into: Map<string, number>,
    source: Record<string, number> | null,
    allowed: (name: string) => boolean,
  ) => {
    if (!source || typeof source !== 'object') return;
    for (const [name, count] of Object.entries(source)) {
      if (allowed(name)) continue;
      if (typeof count === 'number' && Number.isFinite(count)) into.set(name, (into.get(name) ?? 0) + count);
    }
  };
  for (const p of placed) {
    if (!inWindow(p.day, win)) continue;
    const s = p.session;
    const appNames = names(s.whitelistedAppNames);
    const domains = names(s.whitelistedUrls);
    add(apps, s.appUsage, (name) => isOwnApp({ appName: name, bundleId: null }) || isAppWhitelisted({ appName: name }, appNames));
    add(sites, s.domainVisits, (name) => isDomainWhitelisted(name, domains));
  }
  return { apps: ranked(apps, limit), sites: ranked(sites, limit) };
}

// ---- best hours -------------------------------------------------------------------------

/** Flow minutes by the local hour the session started in, 0–23. */
export function flowByStartHour(placed: PlacedSession[], win: HistoryWindow): number[] {
  const hours = Array.from({ length: 24 }, () => 0);
  for (const p of placed) {
    if (!inWindow(p.day, win)) continue;
    hours[p.startHour] += flowMinutes(p.session);
  }
  return hours;
}

/** The hour with the most flow, or null when there was none. */
export function bestHour(hours: number[]): number | null {
  let best: number | null = null;
  hours.forEach((minutes, hour) => {
    if (minutes > 0 && (best === null || minutes > hours[best])) best = hour;
  });
  return best;
}

// ---- the session list -------------------------------------------------------------------

export interface SessionFilter {
  mode: SessionMode | 'all';
  /** A victory level, "unfinished" for sessions without one, or "all". */
  victory: VictoryLevel | 'unfinished' | 'all';
  /** Inclusive workday dates, "YYYY-MM-DD"; empty for no bound. */
  from: string;
  to: string;
}

export const NO_FILTER: SessionFilter = { mode: 'all', victory: 'all', from: '', to: '' };

/** The sessions the filter lets through, newest first. */
export function filterSessions(placed: PlacedSession[], filter: SessionFilter): PlacedSession[] {
  const from = filter.from ? parseDate(filter.from) : null;
  const to = filter.to ? parseDate(filter.to) : null;
  return placed
    .filter((p) => {
      const s = p.session;
      if (filter.mode !== 'all' && s.mode !== filter.mode) return false;
      if (filter.victory === 'unfinished' && s.victoryLevel) return false;
      if (filter.victory !== 'all' && filter.victory !== 'unfinished' && s.victoryLevel !== filter.victory) return false;
      if (from !== null && p.day < from) return false;
      if (to !== null && p.day > to) return false;
      return true;
    })
    .sort((a, b) => b.startMs - a.startMs);
}

/** "Mon 3 Mar 2025, 09:30" in the user's time, for a session's row. */
export function sessionStartLabel(session: Pick<SessionRecord, 'startedAt'>, toLocal: ToLocal): string {
  const ms = startMs(session);
  if (ms === null) return session.startedAt;
  const p = toLocal(ms);
  const day = dayNumber(p.year, p.month, p.day);
  return `${longDate(day)}, ${String(p.hour).padStart(2, '0')}:${String(p.minute).padStart(2, '0')}`;
}

// ---- everything at once -----------------------------------------------------------------

export interface HistoryView {
  window: HistoryWindow;
  placed: PlacedSession[];
  heatmap: HeatCell[][];
  weeks: WeekSummary[];
  categories: Ranked[];
  apps: Ranked[];
  sites: Ranked[];
  hours: number[];
}

export function historyView(input: HistoryInput, nowMs: number, toLocal: ToLocal): HistoryView {
  const win = historyWindow(nowMs, toLocal);
  const placed = placeSessions(input.sessions, toLocal);
  const top = topDistractions(placed, win);
  return {
    window: win,
    placed,
    heatmap: heatmap(placed, win),
    weeks: weeklySummaries(placed, input.calibrations, win),
    categories: distractionsByCategory(placed, win),
    apps: top.apps,
    sites: top.sites,
    hours: flowByStartHour(placed, win),
  };
}
