import { describe, expect, it } from 'vitest';
import { BADGE_CATALOGUE, badgesInCategory, DEV_PANEL_CATEGORIES, getBadgeDefinition, TOTAL_BADGES } from './catalogue';

describe('badge catalogue', () => {
  it('finds ids exactly, case included', () => {
    expect(getBadgeDefinition('the_fall')?.name).toBe('The Fall');
    expect(getBadgeDefinition('The_Fall')).toBeUndefined();
    expect(getBadgeDefinition('first_session')).toBeUndefined();
  });

  it('counts 43 badges', () => {
    expect(TOTAL_BADGES).toBe(43);
  });

  it('filters a category in catalogue order', () => {
    const ids = badgesInCategory('social').map((badge) => badge.id);
    expect(ids).toEqual(['first_share', 'influencer']);
    const milestones = badgesInCategory('milestone').map((badge) => BADGE_CATALOGUE.indexOf(badge));
    expect(milestones).toEqual([...milestones].sort((a, b) => a - b));
  });

  it('has a developer-panel tab for every category it uses', () => {
    const used = new Set(BADGE_CATALOGUE.map((badge) => badge.category));
    expect([...used].sort()).toEqual([...DEV_PANEL_CATEGORIES].sort());
  });
});
