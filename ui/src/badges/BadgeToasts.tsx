import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { fonts, palette, radii, surface } from '../theme/tokens';
import type { BadgeDefinition } from './catalogue';
import { iconHalo, rarityColours, rarityShadow } from './rarity_style';
import './badges.css';

/** How long each unlock toast stays before the next one takes its place. */
export const TOAST_DURATION_MS = 15_000;

export interface BadgeToastsProps<Badge extends BadgeDefinition = BadgeDefinition> {
  /** Newly unlocked badges, shown one at a time in this order. */
  queue: readonly Badge[];
  /** "Share" on the toast showing this badge. */
  onShare(badge: Badge): void;
  /** The last toast has closed; the owner empties the queue. */
  onAllClosed(): void;
}

/** The unlock announcements: one toast at a time, each for 15 seconds or until dismissed. */
export function BadgeToasts<Badge extends BadgeDefinition>({ queue, onShare, onAllClosed }: BadgeToastsProps<Badge>) {
  const [index, setIndex] = useState(0);
  const latest = useRef({ length: queue.length, onAllClosed });
  latest.current = { length: queue.length, onAllClosed };

  // An emptied queue starts the next batch from its first badge.
  useEffect(() => {
    if (queue.length === 0) setIndex(0);
  }, [queue.length]);

  const current: Badge | undefined = queue[index];

  const advance = useRef((from: number) => {
    const next = from + 1;
    setIndex(next);
    if (next >= latest.current.length) latest.current.onAllClosed();
  }).current;

  useEffect(() => {
    if (!current) return;
    const timer = setTimeout(() => advance(index), TOAST_DURATION_MS);
    return () => clearTimeout(timer);
  }, [current, index, advance]);

  if (!current) return null;
  const colours = rarityColours(current.rarity);

  return (
    <section
      key={`${index}:${current.id}`}
      className="qv-badge-toast"
      role="status"
      aria-live="polite"
      aria-label="Badge Unlocked"
      style={{ ...styles.toast, borderColor: colours.border, boxShadow: rarityShadow(current.rarity) }}
    >
      <div style={styles.label}>Badge Unlocked</div>
      <div style={styles.body}>
        <div style={styles.iconWrap}>
          <div className="qv-badge-halo" style={{ ...styles.halo, background: iconHalo(current.rarity) }} aria-hidden="true" />
          <div style={{ ...styles.iconCircle, background: colours.ground, borderColor: colours.border }} aria-hidden="true">
            {current.icon}
          </div>
        </div>
        <div style={styles.texts}>
          <div style={{ ...styles.name, color: colours.text }}>{current.name}</div>
          <div style={styles.flavour}>“{current.flavorText}”</div>
        </div>
      </div>
      <div style={styles.actions}>
        <button type="button" className="qv-badge-button" style={{ ...styles.share, background: colours.ground, borderColor: colours.border, color: colours.text }} onClick={() => onShare(current)}>
          Share
        </button>
        <button type="button" className="qv-badge-button" style={styles.dismiss} onClick={() => advance(index)}>
          Dismiss
        </button>
      </div>
      <div style={styles.timerTrack} aria-hidden="true">
        <div className="qv-badge-timer" style={{ ...styles.timerBar, background: colours.text, animationDuration: `${TOAST_DURATION_MS}ms` }} />
      </div>
    </section>
  );
}

const styles: Record<string, CSSProperties> = {
  toast: {
    // The host places it in the stack below the bar, above the share modal it opens; it
    // keeps its height there and the modal takes what is left.
    position: 'relative',
    flex: '0 0 auto',
    width: 400,
    boxSizing: 'border-box',
    padding: '16px 18px 14px',
    borderRadius: radii.panel,
    border: '1px solid',
    background: surface.panel,
    color: surface.text,
    fontFamily: fonts.body,
    overflow: 'hidden',
  },
  label: {
    fontSize: 11,
    fontWeight: 700,
    letterSpacing: '0.14em',
    textTransform: 'uppercase',
    color: surface.textMuted,
    marginBottom: 10,
  },
  body: { display: 'flex', alignItems: 'center', gap: 16 },
  iconWrap: { position: 'relative', width: 72, height: 72, flex: '0 0 auto' },
  halo: { position: 'absolute', inset: -18, borderRadius: '50%' },
  iconCircle: {
    position: 'relative',
    width: 72,
    height: 72,
    borderRadius: '50%',
    border: '1px solid',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    fontSize: 36,
  },
  texts: { minWidth: 0, flex: 1 },
  name: { fontSize: 20, fontWeight: 700, lineHeight: 1.2 },
  flavour: { marginTop: 6, fontSize: 13, fontStyle: 'italic', color: surface.textMuted, lineHeight: 1.4 },
  actions: { display: 'flex', gap: 10, marginTop: 16 },
  share: {
    flex: 1,
    padding: '9px 0',
    borderRadius: radii.control,
    border: '1px solid',
    fontFamily: fonts.body,
    fontSize: 14,
    fontWeight: 600,
    cursor: 'pointer',
  },
  dismiss: {
    flex: 1,
    padding: '9px 0',
    borderRadius: radii.control,
    border: `1px solid ${surface.cardBorder}`,
    background: surface.raised,
    color: palette.zinc300,
    fontFamily: fonts.body,
    fontSize: 14,
    fontWeight: 600,
    cursor: 'pointer',
  },
  timerTrack: { position: 'absolute', left: 0, right: 0, bottom: 0, height: 3, background: 'transparent' },
  timerBar: { width: '100%', height: '100%', opacity: 0.6 },
};
