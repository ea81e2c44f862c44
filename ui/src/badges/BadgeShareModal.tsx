import { useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import type { Logger } from '../ports';
import { accents, fonts, palette, radii, shareNetworkColours, surface } from '../theme/tokens';
import type { BadgeDefinition } from './catalogue';
import { iconHalo, rarityColours, rarityShadow } from './rarity_style';
import { createBadgeSharer } from './share_actions';
import { buildShareText, type ShareStats } from './share_text';
import './badges.css';

/** How long "Copy Text" reads "Copied!" after a successful copy. */
export const COPIED_FEEDBACK_MS = 2_000;

export interface BadgeShareModalProps {
  badge: BadgeDefinition;
  /** Streak, lifetime sessions and whole hours; each shown and posted only when above 0 (streak: above 1 in posts). */
  stats?: ShareStats | null;
  /** The shell's https-only opener. */
  openExternal(url: string): Promise<void>;
  /** The "record_badge_share" command. */
  recordBadgeShare(): Promise<unknown>;
  /** Defaults to the page's clipboard. */
  writeClipboard?(text: string): Promise<void>;
  onClose(): void;
  logger?: Logger;
}

/** Turns a badge into a post for X or LinkedIn, or into clipboard text. */
export function BadgeShareModal({ badge, stats, openExternal, recordBadgeShare, writeClipboard, onClose, logger }: BadgeShareModalProps) {
  const shareStats = stats ?? {};
  const sharer = useMemo(
    () => createBadgeSharer({ openExternal, recordBadgeShare, writeClipboard, logger }),
    [openExternal, recordBadgeShare, writeClipboard, logger],
  );
  const [copied, setCopied] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);

  // Focus moves into the dialog so that Escape and Tab work from the start.
  useEffect(() => {
    dialog.current?.focus();
  }, []);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_FEEDBACK_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const colours = rarityColours(badge.rarity);
  const preview = buildShareText(badge, shareStats);
  const figures = cardFigures(shareStats);

  const shareTo = async (network: 'x' | 'linkedIn') => {
    const opened = network === 'x' ? await sharer.shareToTwitter(badge, shareStats) : await sharer.shareToLinkedIn(badge, shareStats);
    if (opened) await sharer.recordShare();
  };

  const copy = async () => {
    if (!(await sharer.shareToClipboard(badge, shareStats))) return;
    setCopied(true);
    await sharer.recordShare();
  };

  // The dialog sits in its host's stack (below the bar and any unlock toast); the backdrop
  // dims the whole window behind that stack.
  return (
    <>
      <div className="qv-badge-backdrop" style={styles.backdrop} aria-hidden="true" />
      <div
        className="qv-badge-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="qv-share-heading"
        ref={dialog}
        tabIndex={-1}
        style={styles.modal}
        onKeyDown={(event) => {
          if (event.key === 'Escape') onClose();
        }}
      >
        <button type="button" className="qv-badge-button" style={styles.close} title="Close" aria-label="Close" onClick={onClose}>
          ✕
        </button>
        <h2 id="qv-share-heading" style={styles.heading}>
          Share Your Achievement
        </h2>
        <p style={styles.subheading}>Let the world know about your focus journey</p>

        <div style={{ ...styles.card, borderColor: colours.border, boxShadow: rarityShadow(badge.rarity) }} data-testid="share-card">
          <div style={styles.cardIconWrap} aria-hidden="true">
            <div className="qv-badge-halo" style={{ ...styles.halo, background: iconHalo(badge.rarity) }} />
            <div style={styles.cardIcon}>{badge.icon}</div>
          </div>
          <div style={{ ...styles.cardName, color: colours.text }}>{badge.name}</div>
          <div style={styles.cardFlavour}>“{badge.flavorText}”</div>
          {figures.length > 0 && (
            <div style={styles.figures}>
              {figures.map((figure) => (
                <span key={figure} style={styles.figure}>
                  {figure}
                </span>
              ))}
            </div>
          )}
        </div>

        <div style={styles.networkRow}>
          <button type="button" className="qv-badge-button" style={{ ...styles.network, ...networkStyle('x') }} onClick={() => void shareTo('x')}>
            X
          </button>
          <button type="button" className="qv-badge-button" style={{ ...styles.network, ...networkStyle('linkedIn') }} onClick={() => void shareTo('linkedIn')}>
            LinkedIn
          </button>
        </div>
        <button type="button" className="qv-badge-button" style={copied ? { ...styles.copy, ...styles.copied } : styles.copy} onClick={() => void copy()}>
          {copied ? 'Copied!' : 'Copy Text'}
        </button>

        <div style={styles.previewBox}>
          <div style={styles.previewLabel}>Preview</div>
          <div style={styles.previewText} data-testid="share-preview">
            {preview}
          </div>
        </div>

        <button type="button" className="qv-badge-button" style={styles.later} onClick={onClose}>
          Maybe Later
        </button>
      </div>
    </>
  );
}

/** The card's figures, each only when above 0. */
export function cardFigures(stats: ShareStats): string[] {
  const positive = (value: number | undefined): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0;
  const figures: string[] = [];
  if (positive(stats.streak)) figures.push(`🔥 ${stats.streak}`);
  if (positive(stats.totalSessions)) figures.push(`${stats.totalSessions} sessions`);
  if (positive(stats.totalHours)) figures.push(`${stats.totalHours}h focus`);
  return figures;
}

function networkStyle(network: keyof typeof shareNetworkColours): CSSProperties {
  const colours = shareNetworkColours[network];
  return { background: colours.ground, borderColor: colours.border, color: colours.text };
}

const button: CSSProperties = {
  fontFamily: fonts.body,
  fontSize: 15,
  fontWeight: 600,
  borderRadius: radii.control,
  border: '1px solid',
  cursor: 'pointer',
};

const styles: Record<string, CSSProperties> = {
  backdrop: {
    position: 'fixed',
    inset: 0,
    background: surface.backdrop,
  },
  modal: {
    position: 'relative',
    // In a short window the dialog scrolls rather than push anything out of the stack.
    flex: '0 1 auto',
    minHeight: 0,
    width: 420,
    overflowY: 'auto',
    fontFamily: fonts.body,
    boxSizing: 'border-box',
    padding: '26px 24px 18px',
    borderRadius: radii.panel,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.panel,
    color: surface.text,
    boxShadow: `0 30px 80px ${surface.backdrop}`,
    outline: 'none',
  },
  close: {
    position: 'absolute',
    top: 12,
    right: 12,
    width: 32,
    height: 32,
    borderRadius: radii.pill,
    border: 'none',
    background: 'transparent',
    color: surface.textMuted,
    fontSize: 16,
    cursor: 'pointer',
  },
  heading: { margin: 0, textAlign: 'center', fontSize: 22, fontWeight: 700 },
  subheading: { margin: '6px 0 18px', textAlign: 'center', fontSize: 13, color: surface.textMuted },
  card: {
    position: 'relative',
    padding: '22px 18px 18px',
    borderRadius: radii.card,
    border: '1px solid',
    background: `linear-gradient(160deg, ${palette.zinc900}, ${palette.zinc950})`,
    textAlign: 'center',
    overflow: 'hidden',
  },
  cardIconWrap: { position: 'relative', width: 96, height: 96, margin: '0 auto 10px' },
  halo: { position: 'absolute', inset: -24, borderRadius: '50%' },
  cardIcon: { position: 'relative', fontSize: 60, lineHeight: '96px' },
  cardName: { fontSize: 22, fontWeight: 800 },
  cardFlavour: { marginTop: 6, fontSize: 14, fontStyle: 'italic', color: surface.textMuted },
  figures: { display: 'flex', justifyContent: 'center', flexWrap: 'wrap', gap: 8, marginTop: 14 },
  figure: {
    padding: '4px 10px',
    borderRadius: radii.pill,
    background: surface.raised,
    border: `1px solid ${surface.cardBorder}`,
    fontSize: 12,
    fontWeight: 600,
    color: palette.zinc200,
  },
  networkRow: { display: 'flex', gap: 10, marginTop: 18 },
  network: { ...button, flex: 1, padding: '11px 0' },
  copy: { ...button, width: '100%', marginTop: 10, padding: '11px 0', background: surface.raised, borderColor: surface.cardBorder, color: surface.text },
  copied: { background: accents.emerald.soft, borderColor: accents.emerald.border, color: accents.emerald.text },
  previewBox: {
    marginTop: 16,
    padding: '10px 12px',
    borderRadius: radii.control,
    background: surface.card,
    border: `1px solid ${surface.cardBorder}`,
  },
  previewLabel: { fontSize: 11, fontWeight: 700, letterSpacing: '0.1em', textTransform: 'uppercase', color: surface.textFaint, marginBottom: 6 },
  previewText: {
    fontSize: 12,
    lineHeight: 1.45,
    color: palette.zinc300,
    whiteSpace: 'pre-wrap',
    wordBreak: 'break-word',
    display: '-webkit-box',
    WebkitLineClamp: 4,
    WebkitBoxOrient: 'vertical',
    overflow: 'hidden',
  },
  later: {
    display: 'block',
    margin: '14px auto 0',
    padding: '4px 8px',
    border: 'none',
    background: 'transparent',
    color: surface.textMuted,
    fontFamily: fonts.body,
    fontSize: 13,
    textDecoration: 'underline',
    cursor: 'pointer',
  },
};
