import { badgeRarityColours, surface } from '../theme/tokens';

export type RarityColours = (typeof badgeRarityColours)[keyof typeof badgeRarityColours];

/** The colours of a rarity; a rarity the page does not know draws as common. */
export function rarityColours(rarity: string): RarityColours {
  return Object.hasOwn(badgeRarityColours, rarity)
    ? badgeRarityColours[rarity as keyof typeof badgeRarityColours]
    : badgeRarityColours.common;
}

/** The card's outer shadow: a dark drop plus the rarity's glow. */
export function rarityShadow(rarity: string): string {
  return `0 20px 50px ${surface.backdrop}, 0 0 40px ${rarityColours(rarity).glow}`;
}

/** The radial light behind a badge's icon. */
export function iconHalo(rarity: string): string {
  return `radial-gradient(circle, ${rarityColours(rarity).glow} 0%, transparent 70%)`;
}
