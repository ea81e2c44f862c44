import { useMemo, useState, type CSSProperties } from 'react';
import type { Logger } from '../ports';
import { fonts, palette, radii, surface } from '../theme/tokens';
import { BADGE_CATALOGUE, badgesInCategory, DEV_PANEL_CATEGORIES, type BadgeDefinition } from './catalogue';
import { DEV_TEST_STATS, devPanelFooter, parseTestFigure, previewAlertText } from './dev_panel_model';
import { rarityColours } from './rarity_style';
import { createBadgeSharer } from './share_actions';
import { buildShareText, type ShareStats } from './share_text';
import './badges.css';

export interface DevBadgePanelProps<Badge extends BadgeDefinition = BadgeDefinition> {
  catalogue?: readonly Badge[];
  /** "🎉 Unlock": queue the badge's toast without storing anything. */
  onTrigger(badge: Badge): void;
  onClose(): void;
  /** The shell's https-only opener. Shares from this panel are never recorded. */
  openExternal(url: string): Promise<void>;
  writeClipboard?(text: string): Promise<void>;
  /** Shows the preview; defaults to the page's alert. */
  showAlert?(text: string): void;
  logger?: Logger;
}

/** A hidden panel for trying badges out: toasts, shares and texts, with editable figures. */
export function DevBadgePanel<Badge extends BadgeDefinition>({
  catalogue = BADGE_CATALOGUE as readonly Badge[],
  onTrigger,
  onClose,
  openExternal,
  writeClipboard,
  showAlert = (text) => window.alert(text),
  logger,
}: DevBadgePanelProps<Badge>) {
  const [category, setCategory] = useState<string>(DEV_PANEL_CATEGORIES[0]);
  const [figures, setFigures] = useState({
    streak: String(DEV_TEST_STATS.streak),
    totalSessions: String(DEV_TEST_STATS.totalSessions),
    totalHours: String(DEV_TEST_STATS.totalHours),
  });
  const sharer = useMemo(() => createBadgeSharer({ openExternal, writeClipboard, logger }), [openExternal, writeClipboard, logger]);
  const stats: ShareStats = {
    streak: parseTestFigure(figures.streak),
    totalSessions: parseTestFigure(figures.totalSessions),
    totalHours: parseTestFigure(figures.totalHours),
  };
  const shown = badgesInCategory(category, catalogue);

  const figureField = (key: keyof typeof figures, label: string) => (
    <label style={styles.field}>
      <span>{label}</span>
      <input
        type="number"
        min={0}
        value={figures[key]}
        onChange={(event) => setFigures({ ...figures, [key]: event.target.value })}
        style={styles.input}
      />
    </label>
  );

  return (
    <div className="qv-badge-backdrop" style={styles.overlay} role="dialog" aria-modal="true" aria-labelledby="qv-dev-heading">
      <header style={styles.header}>
        <div>
          <h2 id="qv-dev-heading" style={styles.heading}>
            🧪 Badge Test Panel
          </h2>
          <p style={styles.note}>DEV ONLY - Remove before production!</p>
        </div>
        <button type="button" className="qv-badge-button" style={styles.close} title="Close" aria-label="Close" onClick={onClose}>
          ✕
        </button>
      </header>

      <div style={styles.figures}>
        {figureField('streak', '🔥 Streak:')}
        {figureField('totalSessions', '📊 Sessions:')}
        {figureField('totalHours', '⏱️ Hours:')}
      </div>

      <div role="tablist" aria-label="Categories" style={styles.tabs}>
        {DEV_PANEL_CATEGORIES.map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={name === category}
            className="qv-badge-button"
            style={name === category ? { ...styles.tab, ...styles.tabActive } : styles.tab}
            onClick={() => setCategory(name)}
          >
            {name}
          </button>
        ))}
      </div>

      <ul role="tabpanel" aria-label={category} style={styles.list}>
        {shown.map((badge) => {
          const colours = rarityColours(badge.rarity);
          const symbol = (label: string, text: string, action: () => void) => (
            <button type="button" className="qv-badge-button" style={styles.symbol} title={label} aria-label={label} onClick={action}>
              {text}
            </button>
          );
          return (
            <li key={badge.id} style={styles.row} aria-label={badge.name}>
              <div style={{ ...styles.icon, background: colours.ground, borderColor: colours.border }} aria-hidden="true">
                {badge.icon}
              </div>
              <div style={styles.rowText}>
                <div style={styles.rowTitle}>
                  <span style={styles.rowName}>{badge.name}</span>
                  <span style={{ ...styles.rarity, background: colours.ground, borderColor: colours.border, color: colours.text }}>{badge.rarity}</span>
                </div>
                <div style={styles.description}>{badge.description}</div>
              </div>
              <div style={styles.rowActions}>
                <button type="button" className="qv-badge-button" style={styles.unlock} onClick={() => onTrigger(badge)}>
                  🎉 Unlock
                </button>
                {symbol('Share to X', '𝕏', () => void sharer.shareToTwitter(badge, stats))}
                {symbol('Share to LinkedIn', 'in', () => void sharer.shareToLinkedIn(badge, stats))}
                {symbol('Copy text', '📋', () => void sharer.shareToClipboard(badge, stats))}
                {symbol('Preview', '👁️', () => showAlert(previewAlertText('twitter', buildShareText(badge, stats))))}
              </div>
            </li>
          );
        })}
      </ul>

      <footer style={styles.footer}>{devPanelFooter(catalogue.length, shown.length)}</footer>
    </div>
  );
}

const styles: Record<string, CSSProperties> = {
  overlay: {
    position: 'fixed',
    inset: 0,
    zIndex: 70,
    display: 'flex',
    flexDirection: 'column',
    boxSizing: 'border-box',
    padding: 18,
    background: surface.panel,
    color: surface.text,
    fontFamily: fonts.body,
    border: `1px solid ${surface.cardBorder}`,
    borderRadius: radii.panel,
  },
  header: { display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start' },
  heading: { margin: 0, fontSize: 20, fontWeight: 700 },
  note: { margin: '4px 0 0', fontSize: 12, fontWeight: 600, color: palette.red400 },
  close: {
    width: 32,
    height: 32,
    borderRadius: radii.pill,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.raised,
    color: surface.textMuted,
    cursor: 'pointer',
  },
  figures: { display: 'flex', gap: 12, margin: '14px 0 12px' },
  field: { display: 'flex', alignItems: 'center', gap: 6, fontSize: 13, color: surface.textMuted },
  input: {
    width: 64,
    padding: '5px 8px',
    borderRadius: 8,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.card,
    color: surface.text,
    fontFamily: fonts.mono,
    fontSize: 13,
  },
  tabs: { display: 'flex', flexWrap: 'wrap', gap: 6, marginBottom: 10 },
  tab: {
    padding: '6px 11px',
    borderRadius: radii.pill,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: surface.cardBorder,
    background: surface.card,
    color: surface.textMuted,
    fontFamily: fonts.body,
    fontSize: 12,
    fontWeight: 600,
    textTransform: 'capitalize',
    cursor: 'pointer',
  },
  tabActive: { background: palette.zinc100, borderColor: palette.zinc100, color: palette.zinc900 },
  list: { listStyle: 'none', margin: 0, padding: 0, flex: 1, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 8 },
  row: {
    display: 'flex',
    alignItems: 'center',
    gap: 12,
    padding: '10px 12px',
    borderRadius: radii.card,
    background: surface.card,
    border: `1px solid ${surface.cardBorder}`,
  },
  icon: {
    width: 42,
    height: 42,
    flex: '0 0 auto',
    borderRadius: '50%',
    border: '1px solid',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    fontSize: 22,
  },
  rowText: { flex: 1, minWidth: 0 },
  rowTitle: { display: 'flex', alignItems: 'center', gap: 8 },
  rowName: { fontSize: 14, fontWeight: 700 },
  rarity: { padding: '1px 7px', borderRadius: radii.pill, border: '1px solid', fontSize: 10, fontWeight: 700, textTransform: 'uppercase' },
  description: { marginTop: 3, fontSize: 12, color: surface.textMuted },
  rowActions: { display: 'flex', gap: 4, flex: '0 0 auto' },
  unlock: {
    padding: '6px 9px',
    borderRadius: 8,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.raised,
    color: surface.text,
    fontFamily: fonts.body,
    fontSize: 12,
    fontWeight: 600,
    cursor: 'pointer',
  },
  symbol: {
    width: 30,
    height: 30,
    borderRadius: 8,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.raised,
    color: surface.text,
    fontFamily: fonts.body,
    fontSize: 13,
    fontWeight: 700,
    cursor: 'pointer',
  },
  footer: { marginTop: 10, fontSize: 12, color: surface.textFaint, textAlign: 'center' },
};
