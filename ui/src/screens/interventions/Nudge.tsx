import { useEffect, useId, useLayoutEffect, useRef, type CSSProperties } from 'react';
import type { NudgeType } from '../../controller/controller_state';
import type { SessionMode } from '../../scoring/types';
import { accents, fonts, legendReds, palette, radii, surface } from '../../theme/tokens';
import { CloseIcon, WarningIcon } from './icons';
import { NUDGE_LIFETIME_MS, nudgeTexts } from './nudge_texts';
import './interventions.css';

export interface NudgeProps {
  type: NudgeType;
  mode: SessionMode;
  onDismiss(): void;
  onAction(): void;
}

interface NudgeLook {
  accent: string;
  text: string;
  ground: string;
  /** A wash of the mode's colour over the dark ground. */
  tint: string | null;
  border: string;
  barHeight: number;
}

function lookFor(mode: SessionMode): NudgeLook {
  if (mode === 'Legend') {
    return { accent: palette.red500, text: palette.red400, ground: legendReds.card, tint: null, border: palette.red600, barHeight: 8 };
  }
  const accent = mode === 'Zen' ? accents.emerald : accents.cyan;
  return { accent: accent.base, text: accent.text, ground: surface.panel, tint: accent.soft, border: accent.border, barHeight: 4 };
}

/**
 * The short-lived warning raised when the bandwidth drains across a threshold. It leaves by
 * itself after ten seconds; the timer starts again when the type or mode changes.
 */
export function Nudge({ type, mode, onDismiss, onAction }: NudgeProps) {
  const texts = nudgeTexts(type, mode);
  const look = lookFor(mode);
  const titleId = useId();
  const messageId = useId();

  // The latest callback, so that a parent re-rendering with a new function does not restart the timer.
  const dismiss = useRef(onDismiss);
  useLayoutEffect(() => {
    dismiss.current = onDismiss;
  });

  useEffect(() => {
    const timer = setTimeout(() => dismiss.current(), NUDGE_LIFETIME_MS);
    return () => clearTimeout(timer);
  }, [type, mode]);

  const legend = mode === 'Legend';
  const card: CSSProperties = {
    boxSizing: 'border-box',
    // A little room at the window's edges keeps the card's border, corners and shadow whole.
    width: mode === 'Zen' ? 'calc(70% - 12px)' : 'calc(100% - 24px)',
    marginLeft: mode === 'Zen' ? 'auto' : 12,
    marginRight: 12,
    padding: legend ? 28 : 16,
    borderRadius: radii.card,
    background: look.ground,
    backgroundImage: look.tint ? `linear-gradient(${look.tint}, ${look.tint})` : undefined,
    border: `${legend ? 2 : 1}px solid ${look.border}`,
    boxShadow: `0 12px 40px ${surface.backdrop}`,
    color: surface.text,
    fontFamily: fonts.body,
    position: 'relative',
    overflow: 'hidden',
    ...(legend ? { maxWidth: 460 } : {}),
  };
  const title: CSSProperties = {
    margin: 0,
    fontSize: legend ? 26 : 16,
    fontWeight: legend ? 800 : 600,
    letterSpacing: legend ? 1 : 0,
    textTransform: legend ? 'uppercase' : 'none',
    color: look.text,
  };
  const button: CSSProperties = {
    font: 'inherit',
    fontSize: legend ? 15 : 13,
    fontWeight: 600,
    cursor: 'pointer',
    borderRadius: radii.control,
    padding: legend ? '10px 18px' : '7px 14px',
  };

  const content = (
    <div
      role="alertdialog"
      aria-labelledby={titleId}
      aria-describedby={messageId}
      className={legend ? 'intv-pop' : mode === 'Zen' ? 'intv-slide-right' : 'intv-slide-left'}
      style={card}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 10, paddingRight: mode === 'Flow' ? 28 : 0 }}>
        <WarningIcon size={legend ? 32 : 20} color={look.text} />
        <h2 id={titleId} style={title}>
          {texts.title}
        </h2>
      </div>
      {mode === 'Flow' && (
        <button
          type="button"
          title="Close"
          aria-label="Close"
          onClick={onDismiss}
          style={{
            position: 'absolute',
            top: 10,
            right: 10,
            display: 'flex',
            padding: 4,
            background: 'transparent',
            border: 'none',
            color: surface.textMuted,
            cursor: 'pointer',
          }}
        >
          <CloseIcon size={16} />
        </button>
      )}
      <p id={messageId} style={{ margin: legend ? '16px 0 20px' : '8px 0 12px', fontSize: legend ? 16 : 13, lineHeight: 1.45 }}>
        {texts.message}
      </p>
      <div style={{ display: 'flex', gap: 8, justifyContent: legend ? 'center' : 'flex-start' }}>
        <button type="button" onClick={onAction} style={{ ...button, background: look.accent, color: palette.white, border: 'none' }}>
          {texts.action}
        </button>
        <button
          type="button"
          onClick={onDismiss}
          style={{ ...button, background: 'transparent', color: surface.textMuted, border: `1px solid ${surface.cardBorder}` }}
        >
          Dismiss
        </button>
      </div>
      <div
        style={{
          marginTop: legend ? 20 : 12,
          height: look.barHeight,
          borderRadius: radii.pill,
          background: surface.raised,
          overflow: 'hidden',
        }}
      >
        {/* Keyed so that a new type or mode draws the bar full again with its restarted timer. */}
        <div
          key={`${type}:${mode}`}
          data-testid="nudge-lifetime"
          className="intv-lifetime"
          style={{ height: '100%', background: look.accent }}
        />
      </div>
    </div>
  );

  if (!legend) return content;
  return (
    <div
      className="intv-fade"
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: 1000,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        padding: 20,
        background: legendReds.overlay,
      }}
    >
      {content}
    </div>
  );
}
