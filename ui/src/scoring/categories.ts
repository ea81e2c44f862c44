export const AppCategory = {
  PRODUCTIVE: 'productive',
  NEUTRAL: 'neutral',
  COMMUNICATION: 'communication',
  SOCIAL_MEDIA: 'social_media',
  ENTERTAINMENT: 'entertainment',
  GAMING: 'gaming',
  UNKNOWN: 'unknown',
} as const;

export type AppCategory = (typeof AppCategory)[keyof typeof AppCategory];

const DISTRACTING: ReadonlySet<AppCategory> = new Set<AppCategory>([
  AppCategory.SOCIAL_MEDIA,
  AppCategory.ENTERTAINMENT,
  AppCategory.GAMING,
]);

export function isDistracting(category: AppCategory): boolean {
  return DISTRACTING.has(category);
}

/** The text shown and stored for a category: "social_media" reads "social media". */
export function categoryName(category: AppCategory): string {
  return category.replace(/_/g, ' ');
}
