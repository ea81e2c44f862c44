import { describe, expect, it } from 'vitest';
import { AMBIENT_STEP_MS } from './ambient_grid';
import { particles, PARTICLE_RADIUS } from './hud_rules';

/** How many grid ticks `seconds` spans; NaN unless it is a whole number of them. */
function ticks(seconds: number): number {
  const count = (seconds * 1000) / AMBIENT_STEP_MS;
  return Math.abs(count - Math.round(count)) < 1e-9 ? Math.round(count) : NaN;
}

describe('particles', () => {
  it('puts six dots on the circle at 0°, 60°, … 300°, clockwise from the right', () => {
    const dots = particles();
    expect(dots).toHaveLength(6);
    dots.forEach((dot, i) => {
      expect(Math.hypot(dot.x, dot.y)).toBeCloseTo(PARTICLE_RADIUS, 1);
      const degrees = ((Math.atan2(dot.y, dot.x) * 180) / Math.PI + 360) % 360;
      expect(degrees).toBeCloseTo(i * 60, 0);
    });
    expect(PARTICLE_RADIUS).toBe(20);
  });

  it('twinkles dot i every 2 + 0.2·i s, starting about 0.15·i s late, one after another', () => {
    const dots = particles();
    dots.forEach((dot, i) => {
      expect(dot.periodSeconds).toBeCloseTo(2 + 0.2 * i, 9);
      // The start moves to the nearest tick of the grid: never by more than half a tick.
      expect(Math.abs(dot.delaySeconds - 0.15 * i) * 1000).toBeLessThanOrEqual(AMBIENT_STEP_MS / 2 + 1e-9);
    });
    // In order: a 200 ms tick is wider than the 150 ms between two starts, so two dots may
    // share a tick, but none starts before the one ahead of it.
    const delays = dots.map((dot) => dot.delaySeconds);
    expect(delays[0]).toBe(0);
    for (let i = 1; i < delays.length; i++) expect(delays[i]).toBeGreaterThanOrEqual(delays[i - 1]);
    expect(delays[delays.length - 1]).toBeGreaterThan(delays[0]);
  });

  it('changes every dot only on the ticks of the shared grid', () => {
    for (const dot of particles()) {
      const period = ticks(dot.periodSeconds);
      const delay = ticks(dot.delaySeconds);
      // Whole ticks for the delay, and a period split into a rise and a fall of whole ticks,
      // as even as they can be (the fall takes the odd tick): the keyframes named for that
      // pair put one step on each tick (ambient_motion.test.ts reads them).
      expect(Number.isInteger(delay), `delay ${dot.delaySeconds}s`).toBe(true);
      expect(Number.isInteger(period), `period ${dot.periodSeconds}s`).toBe(true);
      expect(dot.riseTicks + dot.fallTicks).toBe(period);
      expect(dot.fallTicks - dot.riseTicks).toBe(period % 2);
      expect(dot.keyframes).toBe(`hud-twinkle-${dot.riseTicks}-${dot.fallTicks}`);
    }
  });
});
