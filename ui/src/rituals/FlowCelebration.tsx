import { useEffect, useRef, type CSSProperties } from 'react';
import { fonts, palette, radii, surface } from '../theme/tokens';
import { celebrationFor } from './rituals';
import './rituals.css';

/** The card's own limit, in case nothing else hides it. */
export const CELEBRATION_SELF_DISMISS_MS = 5 * 60 * 1000;

export interface FlowCelebrationProps {
  /** The session's mode: "Zen", "Flow" or "Legend". */
  mode: string;
  onDismiss(): void;
}

/** Tells the user that sustained flow was reached and the session grew by five minutes. */
export function FlowCelebration({ mode, onDismiss }: FlowCelebrationProps) {
  const { title, message, accent } = celebrationFor(mode);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;

  useEffect(() => {
    const timer = setTimeout(() => dismiss.current(), CELEBRATION_SELF_DISMISS_MS);
    return () => clearTimeout(timer);
  }, []);

  const warm = accent.pulseTo !== accent.color;

  return (
    <section
      className="qv-celebration-card"
      role="status"
      aria-labelledby="qv-celebration-title"
      style={{ ...styles.card, borderColor: accent.border, boxShadow: `0 0 40px ${accent.glow}, 0 20px 50px ${surface.backdrop}` }}
    >
      <button type="button" className="qv-ritual-button" style={styles.close} title="Close" aria-label="Close" onClick={onDismiss}>
        ✕
      </button>
      <div style={styles.dotWrap} aria-hidden="true">
        <div className="qv-celebration-halo" style={{ ...styles.dot, background: accent.glow }} />
        <div className="qv-celebration-dot" style={{ ...styles.dot, background: accent.color, boxShadow: `0 0 30px ${accent.glow}` }}>
          {warm && <div className="qv-celebration-dot-warm" style={{ ...styles.dotLayer, background: accent.pulseTo }} />}
        </div>
      </div>
      <div style={styles.texts}>
        <h2 id="qv-celebration-title" style={{ ...styles.title, color: accent.color }}>
          {title}
        </h2>
        <p style={styles.message}>{message}</p>
        <div style={styles.footer}>
          <span aria-hidden="true">⏱️</span>
          <span>+5 minutes added</span>
        </div>
      </div>
    </section>
  );
}

const styles: Record<string, CSSProperties> = {
  card: {
    position: 'relative',
    width: 500,
    maxWidth: '100%',
    boxSizing: 'border-box',
    margin: '0 auto',
    display: 'flex',
    alignItems: 'center',
    gap: 22,
    padding: '22px 40px 22px 24px',
    borderRadius: radii.panel,
    borderWidth: 1,
    borderStyle: 'solid',
    background: surface.panel,
    color: surface.text,
    fontFamily: fonts.body,
  },
  close: {
    position: 'absolute',
    top: 10,
    right: 10,
    width: 28,
    height: 28,
    borderRadius: radii.pill,
    border: 'none',
    background: 'transparent',
    color: surface.textMuted,
    fontSize: 14,
    cursor: 'pointer',
  },
  dotWrap: { position: 'relative', width: 80, height: 80, flex: '0 0 auto' },
  dot: { position: 'absolute', inset: 0, borderRadius: '50%', overflow: 'hidden' },
  dotLayer: { position: 'absolute', inset: 0, borderRadius: '50%' },
  texts: { minWidth: 0 },
  title: { margin: 0, fontSize: 20, fontWeight: 800, letterSpacing: '0.01em' },
  message: { margin: '8px 0 12px', fontSize: 13, lineHeight: 1.5, color: palette.zinc300 },
  footer: { display: 'flex', alignItems: 'center', gap: 6, fontSize: 12, fontWeight: 700, fontFamily: fonts.mono, color: surface.textMuted },
};
