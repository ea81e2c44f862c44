import { cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { alignedStartTime, alignToGrid, AMBIENT_STEP_MS, useAmbientGrid } from './ambient_grid';

// jsdom has no Web Animations: these stand in for what WebKit hands out, with the fields the
// grid reads and a start time it may set.
interface FakeAnimation {
  animationName?: string;
  playState: AnimationPlayState;
  startTime: number | null;
  effect: { getTiming(): { iterations: number } };
}

function cssAnimation(name: string, startTime: number | null, { iterations = Infinity, playState = 'running' as AnimationPlayState } = {}): FakeAnimation {
  return { animationName: name, playState, startTime, effect: { getTiming: () => ({ iterations }) } };
}

function transition(startTime: number): FakeAnimation {
  return { playState: 'running', startTime, effect: { getTiming: () => ({ iterations: 1 }) } };
}

const asAnimations = (list: FakeAnimation[]) => list as unknown as Animation[];
const asAnimation = (one: FakeAnimation) => one as unknown as Animation;

afterEach(() => cleanup());

describe('alignedStartTime', () => {
  it.each([
    [1000, 1000, 1000],
    [1049, 1000, 1000],
    [1051, 1000, 1100],
    [937, 1000, 900],
    [12345.6, 45.6, 12345.6],
    [12346.6, 45.6, 12345.6],
  ])('start %d beside a reference at %d becomes %d', (start, reference, expected) => {
    expect(alignedStartTime(start, reference)).toBeCloseTo(expected, 6);
    expect(Math.abs(alignedStartTime(start, reference) - start)).toBeLessThanOrEqual(AMBIENT_STEP_MS / 2);
  });
});

describe('alignToGrid', () => {
  it('moves a late pulse onto the ticks of the dots already running', () => {
    const onGrid = new WeakSet<Animation>();
    const dot = cssAnimation('hud-twinkle', 5000);
    alignToGrid(asAnimation(dot), asAnimations([dot]), onGrid);
    const pulse = cssAnimation('hud-pulse', 17_337);
    expect(alignToGrid(asAnimation(pulse), asAnimations([dot, pulse]), onGrid)).toBe(true);
    expect(pulse.startTime).toBe(17_300);
    expect(dot.startTime).toBe(5000);
  });

  it('follows the animations on the grid rather than one that never joined it', () => {
    const onGrid = new WeakSet<Animation>();
    const stray = cssAnimation('setup-emblem-breathe', 1234);
    const dot = cssAnimation('hud-twinkle', 5000);
    onGrid.add(asAnimation(dot));
    const ring = cssAnimation('ring-glow', 9080);
    alignToGrid(asAnimation(ring), asAnimations([stray, dot, ring]), onGrid);
    expect(ring.startTime).toBe(9100);
    expect(stray.startTime).toBe(1234);
  });

  it('leaves alone what is not an endless running CSS animation, and never uses one as the grid', () => {
    const onGrid = new WeakSet<Animation>();
    const dot = cssAnimation('hud-twinkle', 5000);
    onGrid.add(asAnimation(dot));
    const entrance = cssAnimation('qv-ritual-in', 5030, { iterations: 1 });
    const paused = cssAnimation('hud-pulse', null, { playState: 'paused' });
    const fade = transition(5070);
    for (const one of [entrance, paused, fade]) {
      expect(alignToGrid(asAnimation(one), asAnimations([dot, entrance, paused, fade]), onGrid)).toBe(false);
    }
    expect([entrance.startTime, paused.startTime, fade.startTime]).toEqual([5030, null, 5070]);

    // With only those beside it, the first endless animation sets the grid and is not moved.
    const first = cssAnimation('ring-pulse-out', 7777);
    expect(alignToGrid(asAnimation(first), asAnimations([entrance, paused, fade, first]), new WeakSet())).toBe(false);
    expect(first.startTime).toBe(7777);
  });
});

describe('useAmbientGrid', () => {
  // jsdom's document and elements, given the one Web Animations call each needs.
  function withAnimations<T extends object>(target: T, animations: FakeAnimation[]): T {
    return Object.assign(target, { getAnimations: () => asAnimations(animations) });
  }

  function started(target: Element, animationName: string) {
    target.dispatchEvent(Object.assign(new Event('animationstart', { bubbles: true }), { animationName }));
  }

  function element(animations: FakeAnimation[]): Element {
    return document.body.appendChild(withAnimations(document.createElement('span'), animations));
  }

  afterEach(() => {
    delete (document as { getAnimations?: unknown }).getAnimations;
    document.body.replaceChildren();
  });

  it('puts an animation on the grid of those already running when it starts, while the bar is mounted', () => {
    const running: FakeAnimation[] = [];
    const doc = withAnimations(document, running);
    const { unmount } = renderHook(() => useAmbientGrid(doc));

    // The first to start sets the grid.
    const dot = cssAnimation('hud-twinkle', 5000);
    running.push(dot);
    started(element([dot]), 'hud-twinkle');
    expect(dot.startTime).toBe(5000);

    // A ring starts later, 80 ms off the dots' ticks; the event names which of the
    // element's animations started.
    const pulse = cssAnimation('ring-pulse-out', 9080);
    const glow = cssAnimation('ring-glow', 9080);
    running.push(pulse, glow);
    started(element([pulse, glow]), 'ring-glow');
    expect(glow.startTime).toBe(9100);
    expect(pulse.startTime).toBe(9080);
    expect(dot.startTime).toBe(5000);

    unmount();
    const halo = cssAnimation('qv-badge-halo', 12_020);
    running.push(halo);
    started(element([halo]), 'qv-badge-halo');
    expect(halo.startTime).toBe(12_020);
  });
});
