import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { PANEL_SIZES } from '../api/panel_sizes';
import type { SessionMode, SessionRecord } from '../api/records';
import type { ExportFormat, HistorySnapshot } from '../api/shell';
import { PostSessionSummary } from '../summary/PostSessionSummary';
import * as chrome from '../summary/panel_chrome';
import type { SummaryCounters } from '../summary/summary_model';
import { accents, fonts, historyColours, modeColours, palette, radii, surface } from '../theme/tokens';
import {
  calibrationChart,
  flowChart,
  focusChart,
  hoursChart,
  isEmptyChart,
  shownValue,
  victoryChart,
  victoryColours,
  type ChartSpec,
} from './chart_specs';
import {
  bestHour,
  detailSince,
  filterSessions,
  historyView,
  NO_FILTER,
  sessionStartLabel,
  systemLocal,
  VICTORY_ORDER,
  weekdayName,
  type HeatCell,
  type PlacedSession,
  type Ranked,
  type SessionFilter,
  type ToLocal,
} from './history_rules';
import { exportMessage, historyInput, importMessage, type HistorySource } from './history_source';
import { markOpen, measureReady, measureSince, now as pageNow, whenDrawn } from './history_timing';
import { UPlotChart } from './UPlotChart';
import './history.css';

export interface HistoryPanelProps {
  source: HistorySource;
  /** The close cross: back to the bar. */
  onClose(): void;
  /** Told when a past session's Game Tape is opened (for logging or a window title). */
  onOpenSession?(sessionId: string): void;
  /** Now, in milliseconds; the last twelve weeks end with today's workday. */
  now?: () => number;
  toLocal?: ToLocal;
  /** Told once the overview's charts have all drawn (the moment "history:ready" marks). */
  onReady?(): void;
}

const FRAME = chrome.cardFrame(PANEL_SIZES.history.width, PANEL_SIZES.history.height);
// The body's padding (40), the grid's gap (12), a scrollbar (8); a card's padding and border (30).
const CHART_WIDTH = Math.floor((FRAME.width - 40 - 12 - 8) / 2) - 30;
const CHART_HEIGHT = 150;
const WIDE_CHART_WIDTH = FRAME.width - 40 - 8 - 30;
export const PAGE_SIZE = 50;

// `nowMs` is read once per snapshot: the overview, its aggregation and its charts are then
// built once, not again on every render of the panel (a notice, the busy buttons).
type Load =
  | { state: 'loading' }
  | { state: 'ready'; snapshot: HistorySnapshot; nowMs: number }
  | { state: 'failed'; error: string };
type Notice = { kind: 'info' | 'error'; text: string } | null;

/** "History": the last twelve weeks of focus, what pulled the user away, and every past session. */
export function HistoryPanel({ source, onClose, onOpenSession, now = Date.now, toLocal = systemLocal, onReady }: HistoryPanelProps) {
  // The first render of a mounted panel: "history:open", where its timings start.
  useState(markOpen);
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [notice, setNotice] = useState<Notice>(null);
  const [busy, setBusy] = useState(false);
  // The past session whose Game Tape shows instead of the overview.
  const [open, setOpen] = useState<string | null>(null);
  // The latest clock and source, read when the history is (re)loaded: the host builds a new
  // source object whenever it renders, and that alone must not read years of history again.
  const clock = useRef(now);
  clock.current = now;
  const sourceRef = useRef(source);
  sourceRef.current = source;
  const toLocalRef = useRef(toLocal);
  toLocalRef.current = toLocal;
  const readyRef = useRef(onReady);
  readyRef.current = onReady;
  const ready = useCallback(() => {
    measureReady();
    readyRef.current?.();
  }, []);

  const reload = useCallback(() => {
    let live = true;
    setLoad({ state: 'loading' });
    const started = pageNow();
    sourceRef.current.history(detailSince(clock.current(), toLocalRef.current)).then(
      (snapshot) => {
        if (!live) return;
        measureSince('history:load', started);
        setLoad({ state: 'ready', snapshot, nowMs: clock.current() });
      },
      (error: unknown) => live && setLoad({ state: 'failed', error: String(error) }),
    );
    return () => {
      live = false;
    };
  }, []);

  // Asked for as the panel mounts, before its first paint: the native read runs while the
  // window takes the panel's size and paints the loading state, not after.
  useLayoutEffect(() => reload(), [reload]);

  const runExport = async (format: ExportFormat) => {
    setBusy(true);
    setNotice(null);
    try {
      const outcome = await source.exportData(format);
      if (outcome.saved) setNotice({ kind: 'info', text: exportMessage(outcome) });
    } catch (error) {
      setNotice({ kind: 'error', text: String(error) });
    } finally {
      setBusy(false);
    }
  };

  const runImport = async () => {
    setBusy(true);
    setNotice(null);
    try {
      const outcome = await source.importData();
      if (outcome.imported) {
        setNotice({ kind: 'info', text: importMessage(outcome.counts) });
        reload();
      }
    } catch (error) {
      setNotice({ kind: 'error', text: String(error) });
    } finally {
      setBusy(false);
    }
  };

  if (open && load.state === 'ready') {
    return (
      <PastSession sessionId={open} source={source} onBack={() => setOpen(null)} />
    );
  }

  return (
    <section className="history-panel" style={{ ...chrome.card(FRAME, 'cyan'), ...cssColours }} aria-label="History">
      <header style={chrome.header}>
        <div>
          <h2 style={chrome.title()}>History</h2>
          <p style={chrome.subtitle}>Your last twelve weeks of focus, and every session before them</p>
        </div>
        <div style={styles.headerActions}>
          <button type="button" className="history-button" style={styles.smallButton} disabled={busy} onClick={() => runExport('json')}>
            Export all (JSON)
          </button>
          <button type="button" className="history-button" style={styles.smallButton} disabled={busy} onClick={() => runExport('csv')}>
            Export sessions (CSV)
          </button>
          <button type="button" className="history-button" style={styles.smallButton} disabled={busy} onClick={runImport}>
            Import
          </button>
          <button type="button" className="history-button" style={chrome.closeButton} title="Close" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </div>
      </header>

      <div className="history-body" style={chrome.body}>
        {notice && (
          <p role={notice.kind === 'error' ? 'alert' : 'status'} style={notice.kind === 'error' ? styles.error : styles.info}>
            {notice.text}
          </p>
        )}
        {load.state === 'loading' && <p role="status" style={styles.muted}>Loading your history…</p>}
        {load.state === 'failed' && (
          <div role="alert" style={styles.error}>
            <p style={{ margin: 0 }}>Could not load your history: {load.error}</p>
            <button type="button" className="history-button" style={{ ...styles.smallButton, marginTop: 8 }} onClick={reload}>
              Try again
            </button>
          </div>
        )}
        {load.state === 'ready' && (
          <Overview
            snapshot={load.snapshot}
            nowMs={load.nowMs}
            toLocal={toLocal}
            onReady={ready}
            onOpen={(sessionId) => {
              setOpen(sessionId);
              onOpenSession?.(sessionId);
            }}
          />
        )}
      </div>
    </section>
  );
}

function Overview({
  snapshot,
  nowMs,
  toLocal,
  onReady,
  onOpen,
}: {
  snapshot: HistorySnapshot;
  nowMs: number;
  toLocal: ToLocal;
  onReady(): void;
  onOpen(sessionId: string): void;
}) {
  const view = useMemo(() => {
    const started = pageNow();
    const computed = historyView(historyInput(snapshot), nowMs, toLocal);
    measureSince('history:view', started);
    return computed;
  }, [snapshot, nowMs, toLocal]);
  const charts = useMemo(
    () => ({
      focus: focusChart(view.weeks),
      victory: victoryChart(view.weeks),
      flow: flowChart(view.weeks),
      calibration: calibrationChart(view.weeks),
      hours: hoursChart(view.hours),
    }),
    [view],
  );
  // "history:ready" once every chart with something to draw has drawn; with none, once
  // the overview is on the page.
  const toDraw = Object.values(charts).filter((spec) => !isEmptyChart(spec)).length;
  const onDrawn = useMemo(() => whenDrawn(toDraw, onReady), [charts, toDraw, onReady]);
  useLayoutEffect(() => {
    if (toDraw === 0) onReady();
  }, [charts, toDraw, onReady]);
  const best = bestHour(view.hours);
  const bandwidthSessions = view.weeks.reduce((sum, w) => sum + w.finalBandwidthSessions, 0);

  return (
    <>
      <div style={chrome.section}>
        <h3 style={chrome.sectionHeading}>Focus calendar</h3>
        <Heatmap rows={view.heatmap} />
      </div>

      <div style={styles.chartGrid}>
        <ChartCard spec={charts.focus} width={CHART_WIDTH} onDrawn={onDrawn} />
        <ChartCard spec={charts.victory} width={CHART_WIDTH} onDrawn={onDrawn} />
        <ChartCard spec={charts.flow} width={CHART_WIDTH} onDrawn={onDrawn} />
        <ChartCard
          spec={charts.calibration}
          width={CHART_WIDTH}
          onDrawn={onDrawn}
          note={
            bandwidthSessions === 0
              ? 'No session in these weeks recorded its final bandwidth.'
              : `Final bandwidth from the ${bandwidthSessions} ${bandwidthSessions === 1 ? 'session' : 'sessions'} that recorded one.`
          }
        />
      </div>

      <div style={chrome.section}>
        <h3 style={chrome.sectionHeading}>What pulled you away</h3>
        <div style={styles.threeColumns}>
          <RankedList title="By category" items={view.categories} empty="No distractions recorded." capitalize />
          <RankedList title="Top apps" items={view.apps} empty="No distracting apps recorded." />
          <RankedList title="Top sites" items={view.sites} empty="No distracting sites recorded." />
        </div>
      </div>

      <ChartCard
        spec={charts.hours}
        width={WIDE_CHART_WIDTH}
        onDrawn={onDrawn}
        note={best === null ? 'No flow recorded yet.' : `Your best hour: sessions started at ${String(best).padStart(2, '0')}:00.`}
      />

      <SessionList placed={view.placed} toLocal={toLocal} onOpen={onOpen} />
    </>
  );
}

function Heatmap({ rows }: { rows: HeatCell[][] }) {
  return (
    <table className="history-heatmap" style={styles.heatTable}>
      <caption style={styles.visuallyHidden}>Focus minutes per workday over the last twelve weeks</caption>
      <tbody>
        {rows.map((cells, row) => (
          <tr key={row}>
            <th scope="row" style={styles.heatRowHead}>
              {row % 2 === 0 ? weekdayName(row) : ''}
              {row % 2 === 1 && <span style={styles.visuallyHidden}>{weekdayName(row)}</span>}
            </th>
            {cells.map((cell) => (
              <td
                key={cell.date}
                title={cell.label}
                aria-label={cell.label}
                data-level={cell.level ?? 'future'}
                style={{
                  ...styles.heatCell,
                  background: cell.level === null ? historyColours.future : historyColours.heat[cell.level],
                }}
              />
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function ChartCard({ spec, width, note, onDrawn }: { spec: ChartSpec; width: number; note?: string; onDrawn?: () => void }) {
  const empty = isEmptyChart(spec);
  return (
    <figure style={{ ...chrome.section, margin: 0 }} aria-label={spec.title}>
      <figcaption>
        <h3 style={chrome.sectionHeading}>{spec.title}</h3>
        <p style={styles.caption}>{spec.description}</p>
      </figcaption>
      {spec.series.length > 1 && (
        <ul style={styles.keys} aria-hidden="true">
          {[...spec.series].reverse().map((s) => (
            <li key={s.name} style={styles.key}>
              <span style={{ ...styles.swatch, background: s.colour }} />
              {s.name}
            </li>
          ))}
        </ul>
      )}
      {empty ? (
        <p style={{ ...styles.muted, height: CHART_HEIGHT, display: 'flex', alignItems: 'center' }}>Nothing recorded in these weeks.</p>
      ) : (
        <UPlotChart spec={spec} width={width} height={CHART_HEIGHT} onDrawn={onDrawn} />
      )}
      {note && <p style={styles.caption}>{note}</p>}
      <table style={styles.visuallyHidden}>
        <caption>{`${spec.title} (${spec.unit})`}</caption>
        <thead>
          <tr>
            <th scope="col">Period</th>
            {spec.series.map((s) => (
              <th key={s.name} scope="col">
                {s.name}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {spec.categories.map((category, i) => (
            <tr key={category}>
              <th scope="row">{category}</th>
              {spec.series.map((s) => (
                <td key={s.name}>{shownValue(s, i) ?? '–'}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </figure>
  );
}

function RankedList({ title, items, empty, capitalize = false }: { title: string; items: Ranked[]; empty: string; capitalize?: boolean }) {
  return (
    <div>
      <h4 style={styles.listHeading}>{title}</h4>
      {items.length === 0 ? (
        <p style={styles.muted}>{empty}</p>
      ) : (
        <ol aria-label={title} style={styles.rankList}>
          {items.map((item) => (
            <li key={item.name} style={styles.rankItem}>
              <span style={{ ...styles.rankName, textTransform: capitalize ? 'capitalize' : 'none' }}>{item.name}</span>
              <span style={styles.rankCount}>{item.count}</span>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

const MODES: ReadonlyArray<SessionMode> = ['Zen', 'Flow', 'Legend'];

function SessionList({
  placed,
  toLocal,
  onOpen,
}: {
  placed: PlacedSession[];
  toLocal: ToLocal;
  onOpen(sessionId: string): void;
}) {
  const [filter, setFilter] = useState<SessionFilter>(NO_FILTER);
  const [shown, setShown] = useState(PAGE_SIZE);
  const list = useMemo(() => filterSessions(placed, filter), [placed, filter]);
  const change = (next: Partial<SessionFilter>) => {
    setFilter({ ...filter, ...next });
    setShown(PAGE_SIZE);
  };

  return (
    <div style={chrome.section}>
      <h3 style={chrome.sectionHeading}>Sessions</h3>
      <div style={styles.filters}>
        <label style={styles.field}>
          Mode
          <select style={styles.input} value={filter.mode} onChange={(e) => change({ mode: e.target.value as SessionFilter['mode'] })}>
            <option value="all">All modes</option>
            {MODES.map((mode) => (
              <option key={mode} value={mode}>
                {mode}
              </option>
            ))}
          </select>
        </label>
        <label style={styles.field}>
          Victory
          <select
            style={styles.input}
            value={filter.victory}
            onChange={(e) => change({ victory: e.target.value as SessionFilter['victory'] })}
          >
            <option value="all">All results</option>
            {VICTORY_ORDER.map((level) => (
              <option key={level} value={level}>
                {level}
              </option>
            ))}
            <option value="unfinished">Unfinished</option>
          </select>
        </label>
        <label style={styles.field}>
          From
          <input type="date" style={styles.input} value={filter.from} onChange={(e) => change({ from: e.target.value })} />
        </label>
        <label style={styles.field}>
          To
          <input type="date" style={styles.input} value={filter.to} onChange={(e) => change({ to: e.target.value })} />
        </label>
        <button type="button" className="history-button" style={{ ...styles.smallButton, alignSelf: 'flex-end' }} onClick={() => change(NO_FILTER)}>
          Clear filters
        </button>
      </div>
      <p role="status" style={styles.caption}>
        {list.length === 1 ? '1 session' : `${list.length} sessions`}
      </p>
      {list.length > 0 && (
        <ul aria-label="Sessions" style={styles.sessionList}>
          {list.slice(0, shown).map(({ session }) => (
            <li key={session.sessionId}>
              <button type="button" className="history-row" style={styles.sessionRow} onClick={() => onOpen(session.sessionId)}>
                <span style={styles.sessionDate}>{sessionStartLabel(session, toLocal)}</span>
                <span style={{ ...styles.modeTag, color: modeColours(session.mode).color }}>{session.mode}</span>
                <span style={styles.sessionIntention}>{session.intention || 'No intention'}</span>
                <span style={{ ...styles.victoryTag, color: session.victoryLevel ? victoryColours[session.victoryLevel] : surface.textFaint }}>
                  {session.victoryLevel ?? 'Unfinished'}
                </span>
                <span style={styles.sessionMinutes}>
                  {typeof session.actualDurationMinutes === 'number' ? `${session.actualDurationMinutes} min` : '–'}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {list.length > shown && (
        <button type="button" className="history-button" style={{ ...styles.smallButton, marginTop: 10 }} onClick={() => setShown(shown + PAGE_SIZE)}>
          Show {Math.min(PAGE_SIZE, list.length - shown)} more
        </button>
      )}
    </div>
  );
}

/** What the stored record tells the summary: its distractions by category. */
export function storedCounters(record: SessionRecord): SummaryCounters {
  const offensesByCategory: Record<string, number> = {};
  for (const event of Array.isArray(record.distractionEvents) ? record.distractionEvents : []) {
    const name = event.type || 'unknown';
    offensesByCategory[name] = (offensesByCategory[name] ?? 0) + 1;
  }
  return { offenseCount: record.distractionEvents?.length ?? 0, offensesByCategory };
}

type Loading<T> = { state: 'loading' } | { state: 'ready'; value: T } | { state: 'failed'; error: string };

/** Reads `read()` once per `key`; an answer for a key no longer shown is dropped. */
function useLoaded<T>(key: string, read: () => Promise<T>): Loading<T> {
  const [loaded, setLoaded] = useState<{ key: string; load: Loading<T> }>({ key, load: { state: 'loading' } });
  const readRef = useRef(read);
  readRef.current = read;
  useEffect(() => {
    let live = true;
    readRef.current().then(
      (value) => live && setLoaded({ key, load: { state: 'ready', value } }),
      (error: unknown) => live && setLoaded({ key, load: { state: 'failed', error: String(error) } }),
    );
    return () => {
      live = false;
    };
  }, [key]);
  return loaded.key === key ? loaded.load : { state: 'loading' };
}

const ENERGY = ['', 'Drained', 'Low', 'Steady', 'Good', 'Charged'];

/** A past session's Game Tape: its whole stored record, read when it is opened, and its reflection. */
function PastSession({ sessionId, source, onBack }: { sessionId: string; source: HistorySource; onBack(): void }) {
  const record = useLoaded(sessionId, () => source.getSession(sessionId));
  const reflection = useLoaded(sessionId, () => source.getReflection(sessionId));
  const counters = useMemo(() => (record.state === 'ready' && record.value ? storedCounters(record.value) : null), [record]);

  return (
    <div className="history-past" style={{ ...styles.past, ...cssColours }}>
      <div style={{ ...chrome.section, ...styles.pastHead }} role="region" aria-label="Reflection">
        <button type="button" className="history-button" style={styles.smallButton} onClick={onBack}>
          ← Back to history
        </button>
        <div style={{ minWidth: 0 }}>
          <h3 style={chrome.sectionHeading}>Reflection</h3>
          {reflection.state === 'loading' && <p style={styles.muted}>Loading the reflection…</p>}
          {reflection.state === 'failed' && <p role="alert" style={styles.errorText}>Could not load the reflection: {reflection.error}</p>}
          {reflection.state === 'ready' && reflection.value === null && <p style={styles.muted}>No reflection was written for this session.</p>}
          {reflection.state === 'ready' && reflection.value?.skipped && <p style={styles.muted}>The reflection was skipped.</p>}
          {reflection.state === 'ready' && reflection.value && !reflection.value.skipped && (
            <dl style={styles.reflection}>
              <dt style={styles.dt}>What went well</dt>
              <dd style={styles.dd}>{reflection.value.whatWentWell || '–'}</dd>
              <dt style={styles.dt}>Friction</dt>
              <dd style={styles.dd}>{reflection.value.frictionNotes || '–'}</dd>
              <dt style={styles.dt}>Closing energy</dt>
              <dd style={styles.dd}>
                {reflection.value.closingEnergy} of 5 {ENERGY[reflection.value.closingEnergy] ? `(${ENERGY[reflection.value.closingEnergy]})` : ''}
              </dd>
            </dl>
          )}
        </div>
      </div>
      {record.state !== 'ready' || !record.value ? (
        // On a card like the reflection's: the window around the panels is see-through.
        <div style={{ ...chrome.section, ...styles.pastNotice }}>
          {record.state === 'loading' && (
            <p role="status" style={styles.muted}>
              Loading the session…
            </p>
          )}
          {record.state === 'failed' && (
            <p role="alert" style={styles.errorText}>
              Could not load the session: {record.error}
            </p>
          )}
          {record.state === 'ready' && <p style={styles.muted}>This session is no longer stored.</p>}
        </div>
      ) : null}
      {record.state === 'ready' && record.value && counters && (
        <PostSessionSummary record={record.value} stats={counters} onReflect={() => {}} onSkip={onBack} readOnly />
      )}
    </div>
  );
}

const cssColours = {
  '--history-focus': palette.cyan400,
  '--history-track': palette.zinc700,
  '--history-cursor': palette.zinc500,
} as CSSProperties;

const visuallyHidden: CSSProperties = {
  position: 'absolute',
  width: 1,
  height: 1,
  padding: 0,
  margin: -1,
  overflow: 'hidden',
  clip: 'rect(0 0 0 0)',
  whiteSpace: 'nowrap',
  border: 0,
};

const styles = {
  visuallyHidden,
  headerActions: { display: 'flex', gap: 8, alignItems: 'center', flexWrap: 'wrap', justifyContent: 'flex-end' },
  smallButton: {
    height: 30,
    padding: '0 12px',
    borderRadius: radii.control,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.raised,
    color: surface.text,
    fontFamily: fonts.body,
    fontSize: 12.5,
    fontWeight: 600,
    cursor: 'pointer',
  },
  muted: { margin: 0, fontSize: 12.5, color: surface.textMuted },
  caption: { margin: '4px 0 0', fontSize: 11.5, color: surface.textFaint },
  info: {
    margin: 0,
    padding: '8px 12px',
    borderRadius: radii.control,
    background: accents.emerald.soft,
    border: `1px solid ${accents.emerald.border}`,
    color: accents.emerald.text,
    fontSize: 12.5,
    overflowWrap: 'anywhere',
  },
  error: {
    margin: 0,
    padding: '8px 12px',
    borderRadius: radii.control,
    background: accents.red.soft,
    border: `1px solid ${accents.red.border}`,
    color: accents.red.text,
    fontSize: 12.5,
    overflowWrap: 'anywhere',
  },
  errorText: { margin: 0, fontSize: 12.5, color: accents.red.text },
  heatTable: { borderCollapse: 'separate', borderSpacing: 4, marginTop: 8 },
  heatRowHead: { fontSize: 10.5, fontWeight: 500, color: surface.textFaint, textAlign: 'right', paddingRight: 4, width: 30 },
  heatCell: { width: 40, height: 16, borderRadius: 4, padding: 0 },
  chartGrid: { display: 'grid', gridTemplateColumns: 'minmax(0, 1fr) minmax(0, 1fr)', gap: 12 },
  keys: { display: 'flex', flexWrap: 'wrap', gap: 10, margin: '6px 0 0', padding: 0, listStyle: 'none', fontSize: 11, color: surface.textMuted },
  key: { display: 'flex', alignItems: 'center', gap: 4 },
  swatch: { width: 9, height: 9, borderRadius: 2, display: 'inline-block' },
  threeColumns: { display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 14, marginTop: 8 },
  listHeading: { margin: '0 0 6px', fontSize: 12, fontWeight: 600, color: surface.textMuted },
  rankList: { margin: 0, padding: 0, listStyle: 'none', display: 'flex', flexDirection: 'column', gap: 4 },
  rankItem: { display: 'flex', justifyContent: 'space-between', gap: 8, fontSize: 12.5 },
  rankName: { overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' },
  rankCount: { fontFamily: fonts.mono, color: surface.textMuted },
  filters: { display: 'flex', flexWrap: 'wrap', gap: 10, marginTop: 10 },
  field: { display: 'flex', flexDirection: 'column', gap: 4, fontSize: 11.5, color: surface.textMuted },
  input: {
    height: 30,
    padding: '0 8px',
    borderRadius: radii.control,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.raised,
    color: surface.text,
    fontFamily: fonts.body,
    fontSize: 12.5,
    colorScheme: 'dark',
  },
  sessionList: { margin: '8px 0 0', padding: 0, listStyle: 'none', display: 'flex', flexDirection: 'column', gap: 4 },
  sessionRow: {
    width: '100%',
    display: 'grid',
    gridTemplateColumns: '170px 56px 1fr 80px 56px',
    alignItems: 'center',
    gap: 8,
    padding: '7px 10px',
    borderRadius: radii.control,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.raised,
    color: surface.text,
    fontFamily: fonts.body,
    fontSize: 12.5,
    textAlign: 'left',
    cursor: 'pointer',
  },
  sessionDate: { fontFamily: fonts.mono, fontSize: 11.5, color: surface.textMuted },
  modeTag: { fontWeight: 700 },
  sessionIntention: { overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' },
  victoryTag: { fontWeight: 700 },
  sessionMinutes: { fontFamily: fonts.mono, textAlign: 'right', color: surface.textMuted },
  past: {
    width: FRAME.width,
    maxWidth: 'calc(100vw - 16px)',
    maxHeight: 'calc(100vh - 96px)',
    overflowY: 'auto',
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    gap: 8,
    marginTop: 8,
    color: surface.text,
    fontFamily: fonts.body,
  },
  pastNotice: { boxSizing: 'border-box', width: chrome.cardFrame(640, 850).width },
  pastHead: {
    boxSizing: 'border-box',
    width: chrome.cardFrame(640, 850).width,
    display: 'grid',
    gridTemplateColumns: 'auto 1fr',
    gap: 14,
    alignItems: 'start',
    background: surface.panel,
  },
  reflection: { display: 'grid', gridTemplateColumns: 'auto 1fr', gap: '4px 12px', margin: '8px 0 0', fontSize: 12.5 },
  dt: { color: surface.textMuted },
  dd: { margin: 0, overflowWrap: 'anywhere' },
} satisfies Record<string, CSSProperties>;
