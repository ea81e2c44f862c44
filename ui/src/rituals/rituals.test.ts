import { describe, expect, it } from 'vitest';
import { celebrationFor, durationLabel, formatRemaining, isRitualDone, remainingSeconds, RESET_RITUALS, ritualReport } from './rituals';

const [breath, walk] = RESET_RITUALS;
const T0 = 1_700_000_000_000;

describe('reset rituals', () => {
  it('offers the four rituals in order with their lengths', () => {
    expect(RESET_RITUALS.map((r) => [r.id, r.label, durationLabel(r)])).toEqual([
      ['breath', 'Breath Reset', '2 min'],
      ['walk', 'Walk Reset', '5 min'],
      ['dump', 'Dump Reset', '3 min'],
      ['personal', 'Personal', '4 min'],
    ]);
  });

  it.each([
    [120, '2:00'],
    [119, '1:59'],
    [61, '1:01'],
    [9, '0:09'],
    [0, '0:00'],
  ])('shows %s seconds as %s', (seconds, text) => {
    expect(formatRemaining(seconds)).toBe(text);
  });

  it.each([
    { ms: 0, remaining: 120, done: false },
    { ms: 999, remaining: 120, done: false },
    { ms: 119_999, remaining: 1, done: false },
    { ms: 120_000, remaining: 0, done: true },
    { ms: 400_000, remaining: 0, done: true },
  ])('after $ms ms a breath reset has $remaining s left', ({ ms, remaining, done }) => {
    expect(remainingSeconds(breath, T0, T0 + ms)).toBe(remaining);
    expect(isRitualDone(breath, T0, T0 + ms)).toBe(done);
  });

  it.each([
    { name: 'a skip before one whole second sends nothing', ms: 999, skipped: true, report: null },
    { name: 'a skip at one second is reported', ms: 1_000, skipped: true, report: { actualDuration: 1, wasSkipped: true } },
    { name: 'seconds are rounded down', ms: 45_900, skipped: true, report: { actualDuration: 45, wasSkipped: true } },
    { name: 'a finished ritual reports its whole time', ms: 300_000, skipped: false, report: { actualDuration: 300, wasSkipped: false } },
    { name: 'a clock that went back counts as no time', ms: -5_000, skipped: false, report: { actualDuration: 0, wasSkipped: false } },
  ])('$name', ({ ms, skipped, report }) => {
    const answer = ritualReport(walk, T0, T0 + ms, skipped);
    expect(answer).toEqual(report && { ritualType: 'walk', plannedDuration: 300, ...report });
  });
});

describe('flow celebration texts', () => {
  it.each([
    ['Zen', 'Beautiful Work', '#10b981'],
    ['Flow', 'Flow State Achieved', '#06b6d4'],
    ['Legend', 'PEAK PERFORMANCE', '#fbbf24'],
    ['zen', 'Beautiful Work', '#10b981'],
    [undefined, 'Beautiful Work', '#10b981'],
  ])('%s celebrates with "%s"', (mode, title, colour) => {
    const celebration = celebrationFor(mode);
    expect(celebration.title).toBe(title);
    expect(celebration.accent.color).toBe(colour);
  });

  it('runs only Legend’s dot toward red', () => {
    expect(celebrationFor('Legend').accent.pulseTo).not.toBe(celebrationFor('Legend').accent.color);
    expect(celebrationFor('Flow').accent.pulseTo).toBe(celebrationFor('Flow').accent.color);
  });
});
