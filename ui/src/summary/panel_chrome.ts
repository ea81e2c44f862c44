// The frame the post-session panels and the parking lot share: a dark translucent card
// that fits the window below the 80-pixel bar, a fixed header and footer, and a body that
// scrolls when the content is taller. Every colour comes from the theme tokens.

import type { CSSProperties } from 'react';
import { accents, fonts, palette, radii, surface, type AccentName } from '../theme/tokens';

/** The bar's strip plus a margin above and below the card. */
const BAR_AND_MARGINS = 80 + 24;

/** Card size for a panel drawn in a window of the given size. */
export function cardFrame(windowWidth: number, windowHeight: number) {
  return { width: windowWidth - 32, maxHeight: windowHeight - BAR_AND_MARGINS };
}

export function card(frame: { width: number; maxHeight: number }, accent: AccentName): CSSProperties {
  const a = accents[accent];
  return {
    '--post-panel-track': palette.zinc700,
    boxSizing: 'border-box',
    width: frame.width,
    maxWidth: 'calc(100vw - 16px)',
    maxHeight: `min(${frame.maxHeight}px, calc(100vh - ${BAR_AND_MARGINS}px))`,
    marginTop: 8,
    display: 'flex',
    flexDirection: 'column',
    background: surface.panel,
    border: `1px solid ${surface.cardBorder}`,
    borderRadius: radii.panel,
    // A ring without blur. WebKit draws here without GPU compositing, and blurred shadows
    // around a card this large cost about 25 ms on every full paint (measured on the
    // history panel). The backdrop blur went with them: behind the card there is only
    // the window's own transparent ground to blur.
    boxShadow: `0 0 0 1px ${a.soft}`,
    color: surface.text,
    fontFamily: fonts.body,
    overflow: 'hidden',
  } as CSSProperties;
}

export const header: CSSProperties = {
  display: 'flex',
  alignItems: 'flex-start',
  justifyContent: 'space-between',
  gap: 12,
  padding: '18px 20px 12px',
  flexShrink: 0,
};

export function title(accent: AccentName | null = null): CSSProperties {
  return {
    margin: 0,
    fontSize: 20,
    fontWeight: 800,
    letterSpacing: accent ? '0.08em' : '-0.01em',
    color: accent ? accents[accent].text : surface.text,
  };
}

export const subtitle: CSSProperties = {
  margin: '4px 0 0',
  fontSize: 13,
  lineHeight: 1.4,
  color: surface.textMuted,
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
  fontSize: 15,
  lineHeight: 1,
  cursor: 'pointer',
};

export const body: CSSProperties = {
  flex: '1 1 auto',
  minHeight: 0,
  overflowY: 'auto',
  padding: '4px 20px 16px',
  display: 'flex',
  flexDirection: 'column',
  gap: 14,
};

export const footer: CSSProperties = {
  display: 'flex',
  justifyContent: 'flex-end',
  alignItems: 'center',
  gap: 10,
  padding: '12px 20px 18px',
  borderTop: `1px solid ${surface.cardBorder}`,
  flexShrink: 0,
};

export const section: CSSProperties = {
  padding: 14,
  borderRadius: radii.card,
  background: surface.card,
  border: `1px solid ${surface.cardBorder}`,
};

export const sectionHeading: CSSProperties = {
  margin: 0,
  fontSize: 13.5,
  fontWeight: 700,
  letterSpacing: '0.01em',
  color: palette.zinc300,
};

const buttonBase: CSSProperties = {
  height: 40,
  padding: '0 18px',
  borderRadius: radii.control,
  fontFamily: fonts.body,
  fontSize: 14,
  fontWeight: 700,
  cursor: 'pointer',
};

export const secondaryButton: CSSProperties = {
  ...buttonBase,
  border: `1px solid ${surface.cardBorder}`,
  background: surface.raised,
  color: palette.zinc300,
};

export function primaryButton(accent: AccentName, disabled = false): CSSProperties {
  const a = accents[accent];
  return {
    ...buttonBase,
    border: `1px solid ${a.border}`,
    background: disabled ? palette.zinc800 : `linear-gradient(135deg, ${a.base}, ${a.text})`,
    color: disabled ? palette.zinc500 : palette.zinc950,
    boxShadow: disabled ? 'none' : `0 0 18px ${a.soft}`,
    cursor: disabled ? 'not-allowed' : 'pointer',
    opacity: disabled ? 0.7 : 1,
  };
}

/** A one-line failure under the content, in the red accent. */
export const errorLine: CSSProperties = {
  margin: 0,
  padding: '8px 12px',
  borderRadius: radii.control,
  background: accents.red.soft,
  border: `1px solid ${accents.red.border}`,
  color: accents.red.text,
  fontSize: 12.5,
  lineHeight: 1.4,
  overflow: 'hidden',
  textOverflow: 'ellipsis',
  whiteSpace: 'nowrap',
};

/** A choice button that lights up in its accent when chosen. */
export function choiceButton(chosen: boolean, accent: AccentName): CSSProperties {
  const a = accents[accent];
  return {
    padding: '6px 12px',
    borderRadius: radii.pill,
    border: `1px solid ${chosen ? a.border : surface.cardBorder}`,
    background: chosen ? a.soft : 'transparent',
    color: chosen ? a.text : palette.zinc400,
    fontFamily: fonts.body,
    fontSize: 12.5,
    fontWeight: 600,
    cursor: 'pointer',
    boxShadow: chosen ? `0 0 10px ${a.soft}` : 'none',
  };
}
