// The colours, sizes and timings the screens share. Screens take their colours from here
// and nowhere else, so that a scheme reads the same on the bar, a panel and an overlay.

import type { SessionMode } from '../scoring/types';

/** The palette the screens are drawn with (shades named by lightness, 300 light … 900 dark). */
export const palette = {
  white: '#ffffff',
  black: '#000000',
  ground: '#0a0f0d',
  emerald300: '#6ee7b7',
  emerald400: '#34d399',
  emerald500: '#10b981',
  emerald600: '#059669',
  emerald900: '#064e3b',
  green400: '#4ade80',
  lime400: '#a3e635',
  cyan300: '#67e8f9',
  cyan400: '#22d3ee',
  cyan500: '#06b6d4',
  cyan900: '#164e63',
  sky300: '#7dd3fc',
  sky400: '#38bdf8',
  sky500: '#0ea5e9',
  blue400: '#60a5fa',
  blue500: '#3b82f6',
  purple400: '#c084fc',
  purple500: '#a855f7',
  amber300: '#fcd34d',
  amber400: '#fbbf24',
  amber500: '#f59e0b',
  amber900: '#78350f',
  orange400: '#fb923c',
  orange500: '#f97316',
  red400: '#f87171',
  red500: '#ef4444',
  red600: '#dc2626',
  red700: '#b91c1c',
  red800: '#991b1b',
  red900: '#7f1d1d',
  red950: '#450a0a',
  zinc100: '#f4f4f5',
  zinc200: '#e4e4e7',
  zinc300: '#d4d4d8',
  zinc400: '#a1a1aa',
  /** Between 400 and 500: the faintest grey that still reads at 4.5:1 on the raised surface. */
  zinc450: '#8e8e96',
  zinc500: '#71717a',
  zinc600: '#52525b',
  zinc700: '#3f3f46',
  zinc800: '#27272a',
  zinc900: '#18181b',
  zinc950: '#09090b',
} as const;

/** Text and surfaces of the dark panels below the bar. */
export const surface = {
  bar: 'rgba(10, 15, 13, 0.9)',
  panel: 'rgba(10, 15, 13, 0.96)',
  card: 'rgba(24, 24, 27, 0.85)',
  cardBorder: 'rgba(63, 63, 70, 0.8)',
  raised: 'rgba(39, 39, 42, 0.9)',
  text: palette.zinc100,
  textMuted: palette.zinc400,
  textFaint: palette.zinc450,
  backdrop: 'rgba(0, 0, 0, 0.55)',
} as const;

export interface ModeColours {
  color: string;
  glow: string;
  particle: string;
  /** Legend's second colour, the end of its yellow-orange-red gradient. */
  secondary?: string;
  gradient?: string;
}

const MODE_COLOURS: Record<SessionMode, ModeColours> = {
  Legend: {
    color: '#fbbf24',
    glow: 'rgba(251, 191, 36, 0.4)',
    particle: '#fb923c',
    secondary: '#dc2626',
    gradient: 'linear-gradient(90deg, #fbbf24, #fb923c, #dc2626)',
  },
  Flow: { color: '#38bdf8', glow: 'rgba(56, 189, 248, 0.4)', particle: '#7dd3fc' },
  Zen: { color: '#10B981', glow: 'rgba(16, 185, 129, 0.3)', particle: '#34d399' },
};

/** A mode's colours; anything that is not Legend or Flow draws as Zen. */
export function modeColours(mode: string | null | undefined): ModeColours {
  return mode === 'Legend' || mode === 'Flow' ? MODE_COLOURS[mode] : MODE_COLOURS.Zen;
}

/** Grey for a missing score and for the paused bar. */
export const NO_SCORE_COLOUR = '#71717a';

const BANDWIDTH_STEPS: ReadonlyArray<readonly [number, string]> = [
  [85, '#10B981'],
  [70, '#34D399'],
  [60, '#a3e635'],
  [50, '#fbbf24'],
  [40, '#fb923c'],
  [25, '#ef4444'],
];

/** The bandwidth score's colour, from green at the top to deep red at the bottom. */
export function bandwidthColour(score: number | null | undefined): string {
  if (score === null || score === undefined || !Number.isFinite(score)) return NO_SCORE_COLOUR;
  for (const [floor, colour] of BANDWIDTH_STEPS) if (score >= floor) return colour;
  return '#dc2626';
}

/** The four named accents of progress rings, choices and buttons: base, text shade, soft ground. */
export type AccentName = 'emerald' | 'cyan' | 'amber' | 'red';

export const accents: Record<AccentName, { base: string; text: string; soft: string; border: string }> = {
  emerald: { base: palette.emerald500, text: palette.emerald400, soft: 'rgba(16, 185, 129, 0.15)', border: 'rgba(16, 185, 129, 0.5)' },
  cyan: { base: palette.cyan500, text: palette.cyan400, soft: 'rgba(6, 182, 212, 0.15)', border: 'rgba(6, 182, 212, 0.5)' },
  amber: { base: palette.amber500, text: palette.amber400, soft: 'rgba(245, 158, 11, 0.15)', border: 'rgba(245, 158, 11, 0.5)' },
  red: { base: palette.red500, text: palette.red400, soft: 'rgba(239, 68, 68, 0.15)', border: 'rgba(239, 68, 68, 0.5)' },
};

/** The bar's frame: border and shadows by state. */
export const barFrame = {
  flowBorder: '#10b981',
  pausedBorder: '#3f3f46',
  pausedShadow: '0 8px 32px rgba(0, 0, 0, 0.6)',
  shadow: (glow: string) => `0 8px 32px rgba(0, 0, 0, 0.8), 0 0 60px ${glow}`,
  innerGlow: (glow: string) => `inset 0 0 20px ${glow}, inset 0 0 40px ${glow}`,
  pausedOpacity: 0.7,
} as const;

export const fonts = {
  body: "'Inter', 'Cantarell', 'Noto Sans', system-ui, sans-serif",
  mono: "'JetBrains Mono', 'DejaVu Sans Mono', 'Noto Sans Mono', ui-monospace, monospace",
} as const;

export const radii = { pill: 999, card: 16, panel: 20, control: 10 } as const;

/** Colour and size changes fade within this time; motion is off under reduced motion. */
export const timings = { fadeMs: 600, slowFadeMs: 1000 } as const;

/** Legend's deep reds: the nudge's full-window overlay and the block screen, deeper with each severity. */
export const legendReds = {
  overlay: 'rgba(69, 10, 10, 0.9)',
  card: 'rgba(127, 29, 29, 0.55)',
  severity: {
    warning: { accent: palette.red500, text: palette.red400, ground: 'rgba(127, 29, 29, 0.35)', border: 'rgba(239, 68, 68, 0.55)' },
    severe: { accent: palette.red600, text: palette.red400, ground: 'rgba(127, 29, 29, 0.6)', border: 'rgba(220, 38, 38, 0.75)' },
    critical: { accent: palette.red700, text: palette.red400, ground: 'rgba(69, 10, 10, 0.88)', border: 'rgba(185, 28, 28, 0.95)' },
  },
} as const;

/** The session timeline's blocks by state (flow emerald, work a darker cyan, distracted red, reset slate). */
export const timelineColours = {
  flow: '#10b981',
  working: '#0891b2',
  distracted: '#ef4444',
  reset: '#64748b',
} as const;

/** Badge rarities: tint (ground at ~20 %, border at ~40 %, text) and the glow behind the icon. */
export const badgeRarityColours = {
  common: { ground: 'rgba(156, 163, 175, 0.2)', border: 'rgba(156, 163, 175, 0.4)', text: '#d1d5db', glow: 'rgba(156, 163, 175, 0.15)' },
  uncommon: { ground: 'rgba(34, 197, 94, 0.2)', border: 'rgba(34, 197, 94, 0.4)', text: '#4ade80', glow: 'rgba(34, 197, 94, 0.25)' },
  rare: { ground: 'rgba(59, 130, 246, 0.2)', border: 'rgba(59, 130, 246, 0.4)', text: '#60a5fa', glow: 'rgba(59, 130, 246, 0.3)' },
  epic: { ground: 'rgba(168, 85, 247, 0.2)', border: 'rgba(168, 85, 247, 0.4)', text: '#c084fc', glow: 'rgba(168, 85, 247, 0.35)' },
  legendary: { ground: 'rgba(251, 191, 36, 0.2)', border: 'rgba(251, 191, 36, 0.4)', text: '#fcd34d', glow: 'rgba(251, 191, 36, 0.4)' },
  shame: { ground: 'rgba(239, 68, 68, 0.2)', border: 'rgba(239, 68, 68, 0.4)', text: '#f87171', glow: 'rgba(239, 68, 68, 0.25)' },
} as const;

/** The two share networks' buttons. */
export const shareNetworkColours = {
  x: { ground: '#000000', border: '#3f3f46', text: '#ffffff' },
  linkedIn: { ground: '#0a66c2', border: '#0a66c2', text: '#ffffff' },
} as const;

/** The flow celebration's accent per mode: colour, card border, outer glow; Legend's dot pulses to red. */
export const celebrationAccents = {
  Zen: { color: '#10b981', border: 'rgba(16, 185, 129, 0.5)', glow: 'rgba(16, 185, 129, 0.4)', pulseTo: '#10b981' },
  Flow: { color: '#06b6d4', border: 'rgba(6, 182, 212, 0.5)', glow: 'rgba(6, 182, 212, 0.5)', pulseTo: '#06b6d4' },
  Legend: { color: '#fbbf24', border: 'rgba(251, 191, 36, 0.5)', glow: 'rgba(251, 191, 36, 0.4)', pulseTo: '#ef4444' },
} as const;

/** The history panel: chart series, heat-map levels (0 = no focus … 4 = two hours or more), chart axes and grid. */
export const historyColours = {
  focus: '#06b6d4',
  flow: '#10b981',
  calibration: '#c084fc',
  bandwidth: '#38bdf8',
  heat: ['rgba(63, 63, 70, 0.55)', 'rgba(16, 185, 129, 0.3)', 'rgba(16, 185, 129, 0.5)', 'rgba(16, 185, 129, 0.75)', '#10b981'],
  future: 'rgba(39, 39, 42, 0.25)',
  axis: '#a1a1aa',
  grid: 'rgba(63, 63, 70, 0.6)',
} as const;
