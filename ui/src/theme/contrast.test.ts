import { describe, expect, it } from 'vitest';
import { contrastRatio, flatten, parseColour } from './contrast';
import { palette, surface } from './tokens';

// The page's grey text on the surfaces it is drawn on, computed from the tokens themselves.
// The window is transparent; the surfaces are laid over the page's ground, the darkest
// colour the program draws behind them.

const GROUNDS: Record<string, string[]> = {
  bar: [palette.ground, surface.bar],
  panel: [palette.ground, surface.panel],
  card: [palette.ground, surface.panel, surface.card],
  raised: [palette.ground, surface.panel, surface.raised],
  'raised on a card': [palette.ground, surface.panel, surface.card, surface.raised],
};

const TEXTS = { text: surface.text, textMuted: surface.textMuted, textFaint: surface.textFaint };

const pairs = Object.entries(TEXTS).flatMap(([token, colour]) =>
  Object.entries(GROUNDS).map(([ground, layers]) => ({ token, ground, ratio: Math.floor(contrastRatio(colour, layers) * 100) / 100 })),
);

describe('text contrast', () => {
  it.each(pairs)('$token on the $ground reads at $ratio:1, at least 4.5:1', ({ ratio }) => {
    expect(ratio).toBeGreaterThanOrEqual(4.5);
  });
});

describe('contrast arithmetic', () => {
  it.each([
    ['#ffffff', ['#000000'], 21],
    ['#000000', ['#ffffff'], 21],
    ['#777777', ['#ffffff'], 4.48],
    ['#767676', ['#ffffff'], 4.54],
    ['rgba(255, 255, 255, 0.5)', ['#000000'], 5.28],
  ])('%s on %j is %f:1', (text, ground, expected) => {
    expect(contrastRatio(text, ground)).toBeCloseTo(expected, 2);
  });

  it('lays translucent layers over the opaque one below', () => {
    expect(flatten(['#000000', 'rgba(255, 255, 255, 0.5)'])).toEqual({ r: 127.5, g: 127.5, b: 127.5, a: 1 });
    expect(() => flatten(['rgba(0, 0, 0, 0.5)'])).toThrow();
    expect(parseColour('#abc')).toEqual({ r: 0xaa, g: 0xbb, b: 0xcc, a: 1 });
  });
});
