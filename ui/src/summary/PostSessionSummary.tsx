import type { CSSProperties, ReactNode } from 'react';
import type { SessionRecord } from '../api/records';
import { accents, fonts, palette, radii, surface, timelineColours } from '../theme/tokens';
import * as chrome from './panel_chrome';
import {
  impactFigures,
  interventionResponse,
  offenseChips,
  summaryModeAccent,
  tileFigures,
  timelineView,
  type SummaryCounters,
} from './summary_model';
import './panel.css';

export interface PostSessionSummaryProps {
  /** The ended session; without one nothing is drawn. */
  record: SessionRecord | null;
  /** The session's counters; missing counters read as 0. */
  stats: SummaryCounters | null | undefined;
  onReflect(): void;
  /** "Skip" and the close cross. */
  onSkip(): void;
  /** For reviewing a past session: no "Reflect", "Skip" or close cross. */
  readOnly?: boolean;
  /** The footer's link to every past session, when the history can be opened. */
  onOpenHistory?(): void;
}

const FRAME = chrome.cardFrame(640, 850);

const historyLink: CSSProperties = {
  marginRight: 'auto',
  background: 'none',
  border: 'none',
  padding: '8px 4px',
  color: surface.textMuted,
  textDecoration: 'underline',
  cursor: 'pointer',
};

const LEGEND: ReadonlyArray<readonly [string, string]> = [
  ['Flow', timelineColours.flow],
  ['Work', timelineColours.working],
  ['Distracted', timelineColours.distracted],
  ['Reset', timelineColours.reset],
];

/** "The Game Tape": the read-only review of the session that just ended. */
export function PostSessionSummary({ record, stats, onReflect, onSkip, readOnly = false, onOpenHistory }: PostSessionSummaryProps) {
  if (!record) return null;
  const accent = summaryModeAccent(record.mode);
  const tiles = tileFigures(record);
  const timeline = timelineView(record);
  const impact = impactFigures(stats);
  const response = interventionResponse(stats);
  const offenses = offenseChips(stats);

  return (
    <section className="post-panel" style={chrome.card(FRAME, 'emerald')} aria-label="The Game Tape">
      <header style={chrome.header}>
        <div>
          <h2 style={chrome.title()}>The Game Tape</h2>
          <p style={chrome.subtitle}>Session performance review</p>
        </div>
        {!readOnly && (
          <button type="button" className="post-panel-button" style={chrome.closeButton} title="Close" aria-label="Close" onClick={onSkip}>
            ✕
          </button>
        )}
      </header>

      <div className="post-panel-body" style={chrome.body}>
        <div style={chrome.section}>
          <div style={styles.timelineHead}>
            <h3 style={chrome.sectionHeading}>Timeline</h3>
            <ul style={styles.legend}>
              {LEGEND.map(([label, colour]) => (
                <li key={label} style={styles.legendItem}>
                  <span style={{ ...styles.swatch, background: colour }} aria-hidden="true" />
                  {label}
                </li>
              ))}
            </ul>
          </div>
          <div style={styles.bar} data-testid="summary.timeline">
            {timeline.segments.map((segment, index) => (
              <div
                key={index}
                className="post-panel-bar-block"
                title={segment.title}
                style={{ width: `${segment.widthPercent}%`, background: segment.colour, height: '100%', flexShrink: 0 }}
              />
            ))}
          </div>
          <div style={styles.scale}>
            <span>0m</span>
            <span>{timeline.scaleLabel}</span>
          </div>
        </div>

        <div style={styles.modeRow}>
          <span style={{ ...styles.modePill, color: accent.text, borderColor: accent.border, background: accent.soft }}>
            {tiles.modeLabel}
          </span>
        </div>

        <div style={styles.bigTiles}>
          <Tile
            label="Victory"
            hint="Your achievement level based on session completion percentage and distraction resistance"
            value={tiles.victory}
            valueColour={accent.text}
            large
          />
          <Tile
            label="Flow Efficiency"
            hint="Percentage of time you were in a focused flow state (bandwidth > 70 sustained)"
            value={tiles.flowEfficiency}
            valueColour={palette.emerald400}
            large
          />
        </div>

        <div style={styles.smallTiles}>
          <Tile label="Streak" hint="Longest continuous period of focused work without distractions" value={tiles.streak} />
          <Tile
            label="Distractions"
            hint="Times you switched to distracting apps or websites during the session"
            value={tiles.distractions}
          />
          <Tile
            label="Interventions"
            hint="Number of intervention screens shown (Delay Gate or Block Screen)"
            value={tiles.interventions}
          />
        </div>

        <div style={chrome.section}>
          <h3 style={chrome.sectionHeading}>Bandwidth Impact</h3>
          {!impact.pointsKnown && (
            <p style={styles.impactNote}>
              {impact.offenseLine ? `${impact.offenseLine}. ` : ''}Penalty and bonus points are kept only for the session just
              finished.
            </p>
          )}
          {impact.pointsKnown && (
          <div style={styles.impactRow}>
            <div style={styles.impactColumn}>
              <span style={{ ...styles.impactLabel, color: accents.red.text }}>Penalties</span>
              <span style={{ ...styles.impactValue, color: accents.red.text }}>{impact.penalties}</span>
              {impact.offenseLine && <span style={styles.impactNote}>{impact.offenseLine}</span>}
            </div>
            <div style={{ ...styles.netBadge, borderColor: impact.netColour, boxShadow: `0 0 22px ${surface.backdrop}` }}>
              <span style={styles.netLabel}>Net</span>
              <span style={{ ...styles.netValue, color: impact.netColour }}>{impact.net}</span>
            </div>
            <div style={{ ...styles.impactColumn, alignItems: 'flex-end' }}>
              <span style={{ ...styles.impactLabel, color: accents.emerald.text }}>Bonuses</span>
              <span style={{ ...styles.impactValue, color: accents.emerald.text }}>{impact.bonuses}</span>
              {impact.bonusChips.length > 0 && (
                <div style={styles.chipRow}>
                  {impact.bonusChips.map((chip) => (
                    <span key={chip} style={styles.bonusChip}>
                      {chip}
                    </span>
                  ))}
                </div>
              )}
            </div>
          </div>
          )}
        </div>

        {response && (
          <div style={chrome.section} className="post-panel-reveal">
            <h3 style={chrome.sectionHeading}>Intervention Response</h3>
            <div style={styles.responseRow}>
              <Cell label="Returned" value={response.returned} colour={accents.emerald.text} />
              <Cell label="Proceeded" value={response.proceeded} colour={accents.amber.text} />
            </div>
          </div>
        )}

        {offenses.length > 0 && (
          <div style={chrome.section} className="post-panel-reveal">
            <h3 style={chrome.sectionHeading}>Offenses by Category</h3>
            <ul style={{ ...styles.chipRow, marginTop: 10 }}>
              {offenses.map((chip) => (
                <li key={chip.category} style={styles.offenseChip}>
                  <span>{chip.label}</span>
                  <span style={styles.offenseCount}>{chip.count}</span>
                </li>
              ))}
            </ul>
          </div>
        )}
      </div>

      {!readOnly && (
        <footer style={chrome.footer}>
          {onOpenHistory && (
            <button type="button" className="post-panel-button" style={historyLink} onClick={onOpenHistory}>
              History
            </button>
          )}
          <button type="button" className="post-panel-button" style={chrome.secondaryButton} onClick={onSkip}>
            Skip
          </button>
          {/* The summary opens on its way on, not on the history link before it. */}
          <button type="button" data-autofocus="" className="post-panel-button" style={chrome.primaryButton('emerald')} onClick={onReflect}>
            Reflect
          </button>
        </footer>
      )}
    </section>
  );
}

function Tile({
  label,
  hint,
  value,
  valueColour = surface.text,
  large = false,
}: {
  label: string;
  hint: string;
  value: ReactNode;
  valueColour?: string;
  large?: boolean;
}) {
  return (
    <div style={large ? styles.bigTile : styles.smallTile} title={hint}>
      <span style={styles.tileLabel}>{label}</span>
      <span style={{ ...(large ? styles.bigValue : styles.smallValue), color: valueColour }}>{value}</span>
    </div>
  );
}

function Cell({ label, value, colour }: { label: string; value: number; colour: string }) {
  return (
    <div style={styles.responseCell}>
      <span style={{ ...styles.smallValue, color: colour }}>{value}</span>
      <span style={styles.tileLabel}>{label}</span>
    </div>
  );
}

const tileBase: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  gap: 6,
  borderRadius: radii.card,
  background: surface.card,
  border: `1px solid ${surface.cardBorder}`,
  cursor: 'help',
};

const styles = {
  timelineHead: { display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 12 },
  legend: { display: 'flex', gap: 12, margin: 0, padding: 0, listStyle: 'none', fontSize: 11.5, color: surface.textMuted },
  legendItem: { display: 'flex', alignItems: 'center', gap: 5 },
  swatch: { width: 10, height: 10, borderRadius: 3, display: 'inline-block' },
  bar: {
    display: 'flex',
    height: 18,
    marginTop: 12,
    borderRadius: radii.pill,
    background: palette.zinc800,
    overflow: 'hidden',
  },
  scale: {
    display: 'flex',
    justifyContent: 'space-between',
    marginTop: 6,
    fontFamily: fonts.mono,
    fontSize: 11,
    color: surface.textFaint,
  },
  modeRow: { display: 'flex', justifyContent: 'center' },
  modePill: {
    padding: '5px 14px',
    borderRadius: radii.pill,
    border: '1px solid',
    fontSize: 12.5,
    fontWeight: 700,
    letterSpacing: '0.06em',
  },
  bigTiles: { display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 12 },
  smallTiles: { display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 12 },
  bigTile: { ...tileBase, padding: '16px 18px' },
  smallTile: { ...tileBase, padding: '12px 14px' },
  tileLabel: { fontSize: 12.5, fontWeight: 600, color: surface.textMuted },
  bigValue: { fontSize: 30, fontWeight: 800, lineHeight: 1.1, fontFamily: fonts.mono },
  smallValue: { fontSize: 20, fontWeight: 700, fontFamily: fonts.mono },
  impactRow: { display: 'grid', gridTemplateColumns: '1fr auto 1fr', alignItems: 'center', gap: 16, marginTop: 12 },
  impactColumn: { display: 'flex', flexDirection: 'column', gap: 4, minWidth: 0 },
  impactLabel: { fontSize: 12, fontWeight: 600 },
  impactValue: { fontSize: 24, fontWeight: 800, fontFamily: fonts.mono },
  impactNote: { fontSize: 12, color: surface.textMuted },
  netBadge: {
    width: 88,
    height: 88,
    borderRadius: '50%',
    border: '2px solid',
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    justifyContent: 'center',
    background: surface.raised,
  },
  netLabel: { fontSize: 12, fontWeight: 600, color: surface.textMuted },
  netValue: { fontSize: 20, fontWeight: 800, fontFamily: fonts.mono },
  chipRow: { display: 'flex', flexWrap: 'wrap', gap: 6, margin: 0, padding: 0, listStyle: 'none' },
  bonusChip: {
    padding: '2px 8px',
    borderRadius: radii.pill,
    background: accents.emerald.soft,
    border: `1px solid ${accents.emerald.border}`,
    color: accents.emerald.text,
    fontSize: 11.5,
    fontWeight: 600,
  },
  responseRow: { display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 12, marginTop: 10 },
  responseCell: {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    gap: 4,
    padding: '10px 0',
    borderRadius: radii.control,
    background: surface.raised,
  },
  offenseChip: {
    display: 'flex',
    alignItems: 'center',
    gap: 8,
    padding: '4px 6px 4px 12px',
    borderRadius: radii.pill,
    background: accents.red.soft,
    border: `1px solid ${accents.red.border}`,
    color: accents.red.text,
    fontSize: 12.5,
    fontWeight: 600,
  },
  offenseCount: {
    minWidth: 20,
    padding: '1px 6px',
    borderRadius: radii.pill,
    background: accents.red.base,
    color: palette.white,
    fontSize: 11.5,
    textAlign: 'center',
  },
} satisfies Record<string, CSSProperties>;
