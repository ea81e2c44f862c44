import type { CSSProperties } from 'react';
import { fonts, palette, radii, surface } from '../../theme/tokens';

/** The panel card of the two intervention screens, sized to the space below the bar. */
export function interventionCard(ground: string, border: string, glow: string): CSSProperties {
  return {
    boxSizing: 'border-box',
    width: '100%',
    maxWidth: 500,
    maxHeight: 'calc(100vh - 92px)',
    overflowY: 'auto',
    margin: '0 auto',
    padding: 24,
    borderRadius: radii.panel,
    background: ground,
    border: `2px solid ${border}`,
    boxShadow: `0 16px 48px ${surface.backdrop}, 0 0 40px ${glow}`,
    color: surface.text,
    fontFamily: fonts.body,
    display: 'flex',
    flexDirection: 'column',
    gap: 16,
  };
}

export const pillStyle = (colour: string, ground: string, border: string): CSSProperties => ({
  display: 'inline-block',
  padding: '2px 10px',
  borderRadius: radii.pill,
  fontSize: 12,
  fontWeight: 600,
  color: colour,
  background: ground,
  border: `1px solid ${border}`,
});

export function returnButton(colour: string): CSSProperties {
  return {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    gap: 8,
    width: '100%',
    padding: '12px 16px',
    borderRadius: radii.control,
    border: 'none',
    background: colour,
    color: palette.white,
    font: 'inherit',
    fontSize: 15,
    fontWeight: 700,
    cursor: 'pointer',
  };
}
