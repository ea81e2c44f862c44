import { describe, expect, it } from 'vitest';
import { formatClock, sessionClockText } from './clock_format';

describe('formatClock', () => {
  it.each([
    [0, '0:00'],
    [5, '0:05'],
    [59, '0:59'],
    [60, '1:00'],
    [61.9, '1:01'],
    [90 * 60, '90:00'],
    [125 * 60 + 7, '125:07'],
    [-3, '0:00'],
    [Number.NaN, '0:00'],
  ])('formats %s seconds as %s', (seconds, text) => expect(formatClock(seconds)).toBe(text));
});

describe('sessionClockText', () => {
  it.each([
    [0, 25 * 60, '0:00 / 25:00'],
    [5, 25 * 60 - 5, '0:05 / 25:00'],
    // Overtime: nothing remains, both sides are the elapsed time.
    [26 * 60 + 3, 0, '26:03 / 26:03'],
    // A fraction of a second on each side must not push the planned figure a second early.
    [10.6, 49.6, '0:10 / 1:00'],
  ])('elapsed %s, remaining %s reads %s', (elapsed, remaining, text) =>
    expect(sessionClockText(elapsed, remaining)).toBe(text),
  );
});
