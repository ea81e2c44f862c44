// What the heads-up bar shows for a given state, kept apart from the drawing so each
// rule reads (and is tested) as a table.

import type { BarMode } from '../../controller/controller_state';
import type { SessionMode } from '../../scoring/types';
import {
  bandwidthColour,
  barFrame,
  modeColours,
  NO_SCORE_COLOUR,
  palette,
  type AccentName,
} from '../../theme/tokens';
import { AMBIENT_STEP_MS } from './ambient_grid';

export type HudAction = 'parkingLot' | 'calibrate' | 'start' | 'pause' | 'resume' | 'stop';

export interface HudControl {
  action: HudAction;
  symbol: string;
  /** Tooltip and accessible name. */
  label: string;
  pulsing: boolean;
  accent?: AccentName;
}

const CONTROLS: ReadonlyArray<HudControl & { shownIn: readonly BarMode[] }> = [
  { action: 'parkingLot', symbol: '☰', label: 'Parking Lot', pulsing: false, shownIn: ['idle', 'not-calibrated', 'session', 'paused'] },
  { action: 'calibrate', symbol: '⚡', label: 'Calibrate Today', pulsing: true, accent: 'amber', shownIn: ['not-calibrated'] },
  { action: 'start', symbol: '▶', label: 'Start Session', pulsing: false, accent: 'emerald', shownIn: ['idle'] },
  { action: 'pause', symbol: '⏸', label: 'Pause & Reset', pulsing: false, shownIn: ['session'] },
  { action: 'resume', symbol: '▶', label: 'Resume Session', pulsing: false, accent: 'emerald', shownIn: ['paused'] },
  { action: 'stop', symbol: '⏹', label: 'Stop Session', pulsing: false, accent: 'red', shownIn: ['session', 'paused'] },
];

/** The round controls at the bar's right end, in drawing order. */
export function barControls(mode: BarMode): HudControl[] {
  return CONTROLS.filter((control) => control.shownIn.includes(mode)).map(({ shownIn: _shownIn, ...control }) => control);
}

export interface BarLookInput {
  barMode: BarMode;
  sessionMode: SessionMode;
  bandwidth: number;
  inFlow: boolean;
}

export interface BarLook {
  paused: boolean;
  calibrated: boolean;
  border: string;
  shadow: string;
  opacity: number;
  /** Opacity of the inset glow layer: the bandwidth as a fraction, none while paused. */
  innerGlowOpacity: number;
  glow: string;
  modeColour: string;
  particleColour: string;
  showParticles: boolean;
  scoreText: string;
  scoreColour: string;
  /** Colour of the mode dot and name in the session and paused text. */
  modeTextColour: string;
  clockColour: string;
}

export function barLook({ barMode, sessionMode, bandwidth, inFlow }: BarLookInput): BarLook {
  const mode = modeColours(sessionMode);
  const paused = barMode === 'paused';
  const calibrated = barMode !== 'not-calibrated';
  const score = Number.isFinite(bandwidth) ? Math.round(bandwidth) : 0;
  return {
    paused,
    calibrated,
    border: inFlow ? barFrame.flowBorder : paused ? barFrame.pausedBorder : mode.color,
    shadow: paused ? barFrame.pausedShadow : barFrame.shadow(mode.glow),
    opacity: paused ? barFrame.pausedOpacity : 1,
    innerGlowOpacity: paused ? 0 : Math.min(1, Math.max(0, score / 100)),
    glow: mode.glow,
    modeColour: mode.color,
    particleColour: mode.particle,
    showParticles: calibrated && !paused,
    scoreText: calibrated ? String(score) : '—',
    scoreColour: !calibrated || paused ? NO_SCORE_COLOUR : bandwidthColour(score),
    modeTextColour: paused ? NO_SCORE_COLOUR : mode.color,
    clockColour: paused ? NO_SCORE_COLOUR : palette.emerald400,
  };
}

/**
 * Where the six twinkling dots sit around the score, and when each one twinkles. The timing
 * lies on the page's shared animation grid (ambient_grid.ts): a period and a delay of whole
 * ticks, the dot brightening for `riseTicks` and dimming for `fallTicks`, one step per tick.
 * A period of an odd number of ticks has no tick in its middle, so its peak comes one tick
 * before the middle. Each rise/fall pair has its own @keyframes in hud.css, named by
 * `keyframes`, whose intervals carry those steps.
 */
export interface Particle {
  x: number;
  y: number;
  periodSeconds: number;
  delaySeconds: number;
  riseTicks: number;
  fallTicks: number;
  keyframes: string;
}

export const PARTICLE_RADIUS = 20;

export function particles(count = 6): Particle[] {
  return Array.from({ length: count }, (_, i) => {
    const angle = (i * 2 * Math.PI) / count;
    // Dot i twinkles every 2 + 0.2·i s and starts 0.15·i s late. The periods fall on the grid
    // as they are; each delay is moved to the nearest tick (at most half a tick), so the dots
    // start in order (two of them together) and change only on the grid's ticks.
    const periodTicks = Math.round((2000 + 200 * i) / AMBIENT_STEP_MS);
    const delayTicks = Math.round((150 * i) / AMBIENT_STEP_MS);
    const riseTicks = Math.floor(periodTicks / 2);
    const fallTicks = periodTicks - riseTicks;
    return {
      x: round2(PARTICLE_RADIUS * Math.cos(angle)),
      y: round2(PARTICLE_RADIUS * Math.sin(angle)),
      periodSeconds: ticksToSeconds(periodTicks),
      delaySeconds: ticksToSeconds(delayTicks),
      riseTicks,
      fallTicks,
      keyframes: `hud-twinkle-${riseTicks}-${fallTicks}`,
    };
  });
}

function ticksToSeconds(ticks: number): number {
  return (ticks * AMBIENT_STEP_MS) / 1000;
}

function round2(value: number): number {
  return Math.round(value * 100) / 100;
}
