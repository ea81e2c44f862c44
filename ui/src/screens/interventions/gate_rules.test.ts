import { describe, expect, it } from 'vitest';
import { bonusNote, gateBarFraction, gateBarShare, shownCategory } from './gate_rules';

describe('gate rules', () => {
  it.each([
    [10, 10, 1],
    [3, 12, 0.25],
    [0, 10, 0],
    // A delay that is not positive must not divide by zero or draw a bar past its track.
    [5, 0, 0],
    [15, 10, 1],
  ])('%i seconds left of %i fill %f of the bar', (left, delay, fraction) => {
    expect(gateBarFraction(left, delay)).toBe(fraction);
  });

  it.each([
    // At the change the bar shows the count's own share.
    [10, 10, 0, 1],
    [10, 10, 199, 1],
    // Then one 200 ms step less per step since the change.
    [10, 10, 200, 0.98],
    [7, 10, 650, 0.64],
    [7, 10, 999, 0.62],
    // A late change of the count holds the bar at its last step before the next second.
    [7, 10, 5_000, 0.62],
    [1, 10, 900, 0.02],
    // A clock set back, or no clock at all, draws the count's own share.
    [7, 10, -300, 0.7],
    [7, 10, Number.NaN, 0.7],
    [5, 0, 400, 0],
  ])('%i s left of %i, %i ms after the change, fill %f of the bar', (left, delay, since, share) => {
    expect(gateBarShare(left, delay, since, 200)).toBeCloseTo(share, 10);
  });

  it.each([
    [3, '(+3 bonus)'],
    [2.3, '(+2.3 bonus)'],
    [3.8000000000000003, '(+3.8 bonus)'],
  ])('a bonus of %f reads %s', (points, note) => {
    expect(bonusNote(points)).toBe(note);
  });

  it('shows categories with blanks for underscores and nothing for none', () => {
    expect(shownCategory('social_media')).toBe('social media');
    expect(shownCategory('gaming')).toBe('gaming');
    expect(shownCategory('')).toBe('');
  });
});
