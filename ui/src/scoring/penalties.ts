import { categorizeApp, categorizeDomain, isOwnApp } from './categorize';
import { AppCategory, categoryName, isDistracting } from './categories';
import type { PlatformKind } from './platform';
import type { ActiveAppInfo } from './types';
import {
  BONUS_TABLE,
  escalationMultiplier,
  modeWeights,
  PENALTY_TABLE,
  roundTenth,
  type BonusKey,
  type PenaltyKey,
} from './weights';

export interface PenaltyResult {
  basePenalty: number;
  modeWeight: number;
  escalationMultiplier: number;
  finalPenalty: number;
  category: AppCategory;
  penaltyType: string;
  categoryName: string;
}

export interface BonusResult {
  baseBonus: number;
  modeWeight: number;
  finalBonus: number;
  bonusType: BonusKey;
}

function noPenalty(category: AppCategory, penaltyType: string, name = categoryName(category)): PenaltyResult {
  return {
    basePenalty: 0,
    modeWeight: 1,
    escalationMultiplier: 1,
    finalPenalty: 0,
    category,
    penaltyType,
    categoryName: name,
  };
}

function weighted(
  key: PenaltyKey,
  category: AppCategory,
  mode: string,
  multiplier: number,
): PenaltyResult {
  const base = PENALTY_TABLE[key];
  const weight = modeWeights(mode).penaltyWeight;
  return {
    basePenalty: base,
    modeWeight: weight,
    escalationMultiplier: multiplier,
    finalPenalty: roundTenth(base * weight * multiplier),
    category,
    penaltyType: key,
    categoryName: categoryName(category),
  };
}

export function appPenalty(
  appInfo: Pick<ActiveAppInfo, 'appName' | 'bundleId'>,
  mode: string,
  offense: number,
  whitelisted: boolean,
  platform?: PlatformKind,
): PenaltyResult {
  const category = categorizeApp(appInfo, platform);
  if (isOwnApp(appInfo)) return noPenalty(AppCategory.PRODUCTIVE, 'quorvin', 'Quorvin');
  if (whitelisted) return noPenalty(category, 'whitelisted');
  if (category === AppCategory.PRODUCTIVE) return noPenalty(category, 'productive');
  const multiplier = isDistracting(category) ? escalationMultiplier(offense) : 1;
  return weighted(`app_switch_${category}` as PenaltyKey, category, mode, multiplier);
}

const DOMAIN_PENALTY_KEYS: Partial<Record<AppCategory, PenaltyKey>> = {
  [AppCategory.SOCIAL_MEDIA]: 'domain_social_media',
  [AppCategory.ENTERTAINMENT]: 'domain_entertainment',
  [AppCategory.GAMING]: 'domain_non_whitelist',
};

/** Meant for distracting domains; any other domain costs nothing. */
export function domainPenalty(domain: string, mode: string, offense: number): PenaltyResult {
  const category = categorizeDomain(domain);
  const key = DOMAIN_PENALTY_KEYS[category];
  if (!key) return noPenalty(category, 'domain_allowed');
  return weighted(key, category, mode, escalationMultiplier(offense));
}

export function bonusFor(key: BonusKey, mode: string): BonusResult {
  const base = BONUS_TABLE[key];
  const weight = modeWeights(mode).bonusWeight;
  return { baseBonus: base, modeWeight: weight, finalBonus: roundTenth(base * weight), bonusType: key };
}
