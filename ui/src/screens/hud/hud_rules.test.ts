import { describe, expect, it } from 'vitest';
import { particles, PARTICLE_RADIUS } from './hud_rules';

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
});
