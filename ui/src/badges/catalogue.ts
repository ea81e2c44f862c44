// The page's side of the badge catalogue. The same JSON file is embedded in the native
// build, so ids, order and texts cannot drift apart; this module only gives it types.
import catalogue from './catalogue.json';

export type BadgeRarity = 'common' | 'uncommon' | 'rare' | 'epic' | 'legendary' | 'shame';
export type BadgeCategory = 'milestone' | 'streak' | 'performance' | 'mode' | 'resilience' | 'social' | 'shame' | 'secret';

/** One catalogue entry as the page uses it (the criterion is the native side's business). */
export interface BadgeDefinition {
  id: string;
  name: string;
  description: string;
  flavorText: string;
  icon: string;
  shareText: string;
  hashtags: readonly string[];
  secret: boolean;
  rarity: string;
  category: string;
}

export const BADGE_CATALOGUE: readonly BadgeDefinition[] = Object.freeze(catalogue.map((badge) => Object.freeze(badge)));

/** The total shown to the user: the catalogue's length. */
export const TOTAL_BADGES = BADGE_CATALOGUE.length;

/** The developer panel's tab order. */
export const DEV_PANEL_CATEGORIES: readonly BadgeCategory[] = [
  'milestone',
  'streak',
  'performance',
  'mode',
  'shame',
  'resilience',
  'secret',
  'social',
];

/** The first entry with exactly this id (case-sensitive), if any. */
export function getBadgeDefinition(id: string): BadgeDefinition | undefined {
  return BADGE_CATALOGUE.find((badge) => badge.id === id);
}

/** The entries of one category, in catalogue order. */
export function badgesInCategory<Badge extends BadgeDefinition = BadgeDefinition>(
  category: string,
  list: readonly Badge[] = BADGE_CATALOGUE as readonly Badge[],
): Badge[] {
  return list.filter((badge) => badge.category === category);
}
