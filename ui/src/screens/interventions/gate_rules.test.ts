import { describe, expect, it } from 'vitest';
import { bonusNote, gateBarAnimation, gateBarFraction, shownCategory } from './gate_rules';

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
    [10, { animationDuration: '10s', animationTimingFunction: 'steps(50, end)' }],
    [3, { animationDuration: '3s', animationTimingFunction: 'steps(15, end)' }],
    [0.1, { animationDuration: '0.1s', animationTimingFunction: 'steps(1, end)' }],
    // A count with nothing to wait empties at once rather than writing an invalid steps(0).
    [0, { animationDuration: '0s', animationTimingFunction: 'steps(1, end)' }],
    [Number.NaN, { animationDuration: '0s', animationTimingFunction: 'steps(1, end)' }],
  ])('a count of %f s empties the bar as %o on a 200 ms grid', (seconds, animation) => {
    expect(gateBarAnimation(seconds, 200)).toEqual(animation);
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
