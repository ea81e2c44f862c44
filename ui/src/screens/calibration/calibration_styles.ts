// Inline styles of the calibration card. Every colour comes from the theme tokens; the CSS file
// reads the few it needs (slider track and thumb, focus rings) from the custom properties below.

import type { CSSProperties } from 'react';
import { accents, fonts, palette, radii, surface } from '../../theme/tokens';
import type { AccentName } from '../../theme/tokens';
import type { ResidueLevel } from './calibration_model';

const emerald = accents.emerald;

export const CARD_WIDTH = 380;
/** The window is 720 high and the bar area takes the top 80; the rest keeps a small margin. */
export const CARD_MAX_HEIGHT = 624;
/** Every step gets the same card height, so the footer does not jump between steps. */
const CARD_MIN_HEIGHT = 440;

export const cardVariables = {
  '--cal-accent': emerald.base,
  '--cal-accent-light': palette.emerald300,
  '--cal-accent-soft': emerald.soft,
  '--cal-track': palette.zinc700,
  '--cal-thumb': palette.zinc950,
  '--cal-shadow': surface.backdrop,
} as CSSProperties;

export const card: CSSProperties = {
  ...cardVariables,
  boxSizing: 'border-box',
  width: CARD_WIDTH,
  // Sized by its content even inside a stretching flex container.
  height: 'fit-content',
  minHeight: CARD_MIN_HEIGHT,
  maxHeight: CARD_MAX_HEIGHT,
  display: 'flex',
  flexDirection: 'column',
  background: surface.panel,
  border: `1px solid ${surface.cardBorder}`,
  borderRadius: radii.panel,
  boxShadow: `0 20px 50px ${surface.backdrop}, 0 0 0 1px ${emerald.soft}, 0 0 40px ${emerald.soft}`,
  backdropFilter: 'blur(18px)',
  WebkitBackdropFilter: 'blur(18px)',
  color: surface.text,
  fontFamily: fonts.body,
  overflow: 'hidden',
};

export const header: CSSProperties = {
  padding: '20px 20px 0',
  flexShrink: 0,
};

export const headerRow: CSSProperties = {
  display: 'flex',
  alignItems: 'flex-start',
  justifyContent: 'space-between',
  gap: 12,
};

export const title: CSSProperties = {
  margin: 0,
  fontSize: 19,
  fontWeight: 700,
  letterSpacing: '-0.01em',
  color: surface.text,
};

export const stepText: CSSProperties = {
  margin: '4px 0 0',
  fontFamily: fonts.mono,
  fontSize: 11,
  fontWeight: 600,
  letterSpacing: '0.08em',
  textTransform: 'uppercase',
  color: emerald.text,
};

export const closeButton: CSSProperties = {
  width: 30,
  height: 30,
  flexShrink: 0,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  padding: 0,
  border: `1px solid ${surface.cardBorder}`,
  borderRadius: radii.control,
  background: surface.raised,
  color: surface.textMuted,
  fontSize: 18,
  lineHeight: 1,
  cursor: 'pointer',
};

export const progressRow: CSSProperties = {
  display: 'grid',
  gridTemplateColumns: 'repeat(4, 1fr)',
  gap: 6,
  marginTop: 16,
};

export const progressTrack: CSSProperties = {
  height: 4,
  borderRadius: radii.pill,
  background: palette.zinc800,
  overflow: 'hidden',
};

export function progressFill(done: boolean): CSSProperties {
  return {
    height: '100%',
    borderRadius: radii.pill,
    background: `linear-gradient(90deg, ${emerald.base}, ${palette.emerald300})`,
    boxShadow: `0 0 8px ${emerald.border}`,
    transform: done ? 'scaleX(1)' : 'scaleX(0)',
  };
}

export const body: CSSProperties = {
  flex: '1 1 auto',
  minHeight: 0,
  overflowY: 'auto',
  padding: '22px 20px 8px',
};

export const stepContent: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  gap: 18,
};

export const field: CSSProperties = {
  padding: '16px 16px 14px',
  borderRadius: radii.card,
  background: surface.card,
  border: `1px solid ${surface.cardBorder}`,
};

export const fieldHead: CSSProperties = {
  display: 'flex',
  alignItems: 'baseline',
  justifyContent: 'space-between',
  gap: 12,
};

export const fieldLabel: CSSProperties = {
  fontSize: 14,
  fontWeight: 600,
  color: surface.text,
};

export const fieldValue: CSSProperties = {
  fontFamily: fonts.mono,
  fontSize: 15,
  fontWeight: 700,
  color: emerald.text,
  whiteSpace: 'nowrap',
};

export const hint: CSSProperties = {
  margin: '6px 0 0',
  fontSize: 12.5,
  lineHeight: 1.45,
  color: surface.textMuted,
};

export function sliderFill(percent: number): CSSProperties {
  return { '--cal-fill': `${percent}%` } as CSSProperties;
}

const RESIDUE_ACCENT: Record<ResidueLevel, AccentName> = { light: 'emerald', some: 'amber', heavy: 'red' };

export function residueBadge(level: ResidueLevel): CSSProperties {
  const accent = accents[RESIDUE_ACCENT[level]];
  return {
    display: 'inline-block',
    marginTop: 8,
    padding: '4px 10px',
    borderRadius: radii.pill,
    background: accent.soft,
    border: `1px solid ${accent.border}`,
    color: accent.text,
    fontSize: 12,
    fontWeight: 600,
  };
}

export const groupHeading: CSSProperties = {
  margin: 0,
  fontSize: 15,
  fontWeight: 600,
  color: surface.text,
};

export const choiceGrid: CSSProperties = {
  display: 'grid',
  gridTemplateColumns: '1fr 1fr',
  gap: 10,
  marginTop: 14,
};

export function choiceButton(pressed: boolean): CSSProperties {
  return {
    display: 'flex',
    alignItems: 'center',
    gap: 10,
    minHeight: 48,
    padding: '10px 12px',
    borderRadius: radii.control,
    border: `1px solid ${pressed ? emerald.border : surface.cardBorder}`,
    background: pressed ? emerald.soft : surface.card,
    boxShadow: pressed ? `0 0 14px ${emerald.soft}` : 'none',
    color: pressed ? palette.emerald300 : palette.zinc200,
    fontFamily: fonts.body,
    fontSize: 13.5,
    fontWeight: 600,
    textAlign: 'left',
    cursor: 'pointer',
  };
}

/** The small round (mood) or square (distraction) mark at the start of a choice. */
export function choiceMark(pressed: boolean, shape: 'round' | 'square'): CSSProperties {
  return {
    width: 14,
    height: 14,
    flexShrink: 0,
    boxSizing: 'border-box',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    borderRadius: shape === 'round' ? '50%' : 4,
    border: `2px solid ${pressed ? emerald.base : palette.zinc600}`,
    background: pressed ? emerald.base : 'transparent',
    color: palette.zinc950,
    fontSize: 10,
    fontWeight: 800,
    lineHeight: 1,
  };
}

export const footer: CSSProperties = {
  display: 'flex',
  gap: 10,
  padding: '14px 20px 20px',
  borderTop: `1px solid ${surface.cardBorder}`,
  flexShrink: 0,
};

const footerButtonBase: CSSProperties = {
  flex: 1,
  height: 44,
  borderRadius: radii.control,
  fontFamily: fonts.body,
  fontSize: 14,
  fontWeight: 700,
  cursor: 'pointer',
};

export const backButton: CSSProperties = {
  ...footerButtonBase,
  flex: '0 0 110px',
  border: `1px solid ${surface.cardBorder}`,
  background: surface.raised,
  color: palette.zinc200,
};

export function primaryButton(busy: boolean): CSSProperties {
  return {
    ...footerButtonBase,
    border: `1px solid ${emerald.border}`,
    background: `linear-gradient(135deg, ${palette.emerald500}, ${palette.emerald600})`,
    boxShadow: `0 6px 20px ${emerald.soft}`,
    color: palette.white,
    opacity: busy ? 0.6 : 1,
    cursor: busy ? 'default' : 'pointer',
  };
}
