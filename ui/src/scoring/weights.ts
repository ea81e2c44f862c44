import type { SessionMode } from './types';

export interface ModeWeights {
  penaltyWeight: number;
  bonusWeight: number;
}

export const MODE_WEIGHTS: Readonly<Record<SessionMode, ModeWeights>> = {
  Zen: { penaltyWeight: 1, bonusWeight: 1.25 },
  Flow: { penaltyWeight: 1.25, bonusWeight: 1 },
  Legend: { penaltyWeight: 1.5, bonusWeight: 0.75 },
};

export const PENALTY_TABLE = {
  app_switch_neutral: -1,
  app_switch_communication: -2,
  app_switch_social_media: -4,
  app_switch_entertainment: -7,
  app_switch_gaming: -8,
  app_switch_unknown: -2,
  domain_social_media: -6,
  domain_entertainment: -8,
  domain_non_whitelist: -3,
} as const;

export type PenaltyKey = keyof typeof PENALTY_TABLE;

export const BONUS_TABLE = {
  delay_gate_returned: 3,
  block_accepted: 2,
  quick_return: 2,
} as const;

export type BonusKey = keyof typeof BONUS_TABLE;

export const ESCALATION_MULTIPLIERS: readonly number[] = [1, 1.15, 1.2, 1.25, 1.3, 1.35, 1.4, 1.45, 1.5];
export const DELAY_GATE_SECONDS: readonly number[] = [10, 15, 20, 30];
export const EXTENSION_OFFENSES: ReadonlySet<number> = new Set([3, 6, 9, 12]);
export const EXTENSION_MINUTES = 5;

function byOffense(table: readonly number[], offense: number): number {
  const index = Math.min(Math.max(Math.trunc(offense) - 1, 0), table.length - 1);
  return table[Number.isFinite(index) ? index : 0];
}

export function escalationMultiplier(offense: number): number {
  return byOffense(ESCALATION_MULTIPLIERS, offense);
}

export function delayGateSeconds(offense: number): number {
  return byOffense(DELAY_GATE_SECONDS, offense);
}

/** Weights of a mode, falling back to Flow for a text that is not a mode. */
export function modeWeights(mode: string): ModeWeights {
  return MODE_WEIGHTS[mode as SessionMode] ?? MODE_WEIGHTS.Flow;
}

/**
 * One decimal, halves towards positive infinity (-12.5 tenths becomes -12, so -1.25
 * shows as -1.2). The tenth count is first snapped to 1e-9 so that products such as
 * 4 × 1.25 × 1.15 do not fall to the wrong side of the half through binary error.
 */
export function roundTenth(value: number): number {
  const tenths = Math.round(value * 10 * 1e9) / 1e9;
  const rounded = Math.floor(tenths + 0.5) / 10;
  return rounded === 0 ? 0 : rounded;
}

/** Whole number, halves upwards. */
export function roundWhole(value: number): number {
  return Math.floor(value + 0.5);
}

/**
 * A share as a whole percentage, halves upwards. The product is snapped to 1e-9 first:
 * 23 / 40 × 100 is 57.49999… in binary and must still read 58.
 */
export function roundPercent(part: number, whole: number): number {
  return roundWhole(Math.round((part / whole) * 100 * 1e9) / 1e9);
}
