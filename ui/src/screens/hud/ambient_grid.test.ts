import { act, cleanup, renderHook } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { alignedStartTime, alignToGrid, AMBIENT_STEP_MS, GRID_BEAT_FALLBACK_MS, useAmbientGrid, useGridAligned, useGridBeat, useGridBeatRef } from './ambient_grid';

// jsdom has no Web Animations: these stand in for what WebKit hands out, with the fields the
// grid reads and a start time it may set.
interface FakeAnimation {
  animationName?: string;
  playState: AnimationPlayState;
  startTime: number | null;
  effect: { getTiming(): { iterations: number; easing?: string } };
}

function cssAnimation(name: string, startTime: number | null, { iterations = Infinity, playState = 'running' as AnimationPlayState } = {}): FakeAnimation {
  return { animationName: name, playState, startTime, effect: { getTiming: () => ({ iterations }) } };
}

interface FakeTransition extends FakeAnimation {
  transitionProperty: string;
}

function transition(startTime: number, { easing = 'ease', property = 'opacity' } = {}): FakeTransition {
  return { transitionProperty: property, playState: 'running', startTime, effect: { getTiming: () => ({ iterations: 1, easing }) } };
}

const asAnimations = (list: FakeAnimation[]) => list as unknown as Animation[];
const asAnimation = (one: FakeAnimation) => one as unknown as Animation;

afterEach(() => cleanup());

describe('alignedStartTime', () => {
  it.each([
    [1000, 1000, 1000],
    [1099, 1000, 1000],
    [1101, 1000, 1200],
    [937, 1000, 1000],
    [899, 1000, 800],
    [12445.6, 45.6, 12445.6],
    [12446.6, 45.6, 12445.6],
    [12345.6, 45.6, 12445.6],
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
    expect(pulse.startTime).toBe(17_400);
    expect(dot.startTime).toBe(5000);
  });

  it('follows the animations on the grid rather than one that never joined it', () => {
    const onGrid = new WeakSet<Animation>();
    const stray = cssAnimation('setup-emblem-breathe', 1234);
    const dot = cssAnimation('hud-twinkle', 5000);
    onGrid.add(asAnimation(dot));
    const ring = cssAnimation('ring-glow', 9130);
    alignToGrid(asAnimation(ring), asAnimations([stray, dot, ring]), onGrid);
    expect(ring.startTime).toBe(9200);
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

    // A transition drawn in steps follows the grid; it never sets it.
    const bar = transition(5230, { easing: 'steps(5, jump-start)', property: 'transform' });
    expect(alignToGrid(asAnimation(bar), asAnimations([dot, bar]), onGrid)).toBe(true);
    expect(bar.startTime).toBe(5200);
    const alone = transition(5230, { easing: 'steps(5, jump-start)', property: 'transform' });
    const later = cssAnimation('hud-pulse', 6070);
    expect(alignToGrid(asAnimation(alone), asAnimations([alone]), new WeakSet())).toBe(false);
    const fresh = new WeakSet<Animation>();
    alignToGrid(asAnimation(alone), asAnimations([alone, later]), fresh);
    expect(alignToGrid(asAnimation(later), asAnimations([alone, later]), fresh)).toBe(false);
    expect(later.startTime).toBe(6070);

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

  // The computed style the grid reads before it asks for animations: the CSS of an endless
  // animation unless told otherwise.
  const endless = { animationIterationCount: 'infinite' };
  function element(animations: FakeAnimation[], style: Partial<CSSStyleDeclaration> = endless): HTMLElement {
    const made = withAnimations(document.createElement('span'), animations);
    Object.assign(made.style, style);
    return document.body.appendChild(made);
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

    // A ring starts later, 130 ms after one of the dots' ticks and 70 ms before the next; the
    // event names which of the element's animations started.
    const pulse = cssAnimation('ring-pulse-out', 9130);
    const glow = cssAnimation('ring-glow', 9130);
    running.push(pulse, glow);
    started(element([pulse, glow]), 'ring-glow');
    expect(glow.startTime).toBe(9200);
    expect(pulse.startTime).toBe(9130);
    expect(dot.startTime).toBe(5000);

    // The nudge's lifetime bar empties in steps, one animation per nudge: it follows the grid
    // but never sets it.
    const lifetime = cssAnimation('intv-shrink', 9_330, { iterations: 1 });
    running.push(lifetime);
    started(element([lifetime], { animationIterationCount: '1', animationTimingFunction: 'steps(50)' }), 'intv-shrink');
    expect(lifetime.startTime).toBe(9_400);

    // A transition drawn in steps follows the grid too.
    const bar = transition(9_950, { easing: 'steps(5, jump-start)', property: 'transform' });
    const fade = transition(9_950, { property: 'opacity' });
    running.push(bar, fade);
    const gateBar = element([fade, bar], { transitionTimingFunction: 'ease, steps(5, jump-start)' });
    gateBar.dispatchEvent(Object.assign(new Event('transitionstart', { bubbles: true }), { propertyName: 'transform' }));
    expect(bar.startTime).toBe(10_000);
    expect(fade.startTime).toBe(9_950);

    unmount();
    const halo = cssAnimation('qv-badge-halo', 12_020);
    running.push(halo);
    started(element([halo]), 'qv-badge-halo');
    expect(halo.startTime).toBe(12_020);
  });

  it("asks the document for its animations only while none of the grid's own runs", () => {
    // Every animation the document lists is handed to the page, a card's entrance among them.
    const dot = cssAnimation('hud-twinkle', 5000);
    const entrance = cssAnimation('intv-pop-in', 5_100, { iterations: 1 });
    const asked = vi.fn(() => asAnimations([dot, entrance]));
    const doc = Object.assign(document, { getAnimations: asked });
    renderHook(() => useAmbientGrid(doc));
    started(element([dot]), 'hud-twinkle');
    expect(asked).toHaveBeenCalledTimes(1);

    const beat = cssAnimation('ambient-beat', 5_130);
    started(element([beat]), 'ambient-beat');
    const flame = cssAnimation('intv-flicker', 7_390);
    started(element([flame]), 'intv-flicker');
    expect([beat.startTime, flame.startTime]).toEqual([5_200, 7_400]);
    expect(asked).toHaveBeenCalledTimes(1);

    // The window is hidden (its animations pause) and the dot's element is gone: once the
    // window is back, a new one finds its grid in the document again.
    dot.playState = 'idle';
    beat.playState = 'paused';
    flame.playState = 'paused';
    // One that starts while the window is hidden is paused too, with nothing to move: nothing
    // is asked.
    const hidden = cssAnimation('hud-pulse', null, { playState: 'paused' });
    started(element([hidden]), 'hud-pulse');
    expect(asked).toHaveBeenCalledTimes(1);
    const later = cssAnimation('ring-pulse-out', 9_050);
    started(element([later]), 'ring-pulse-out');
    expect(asked).toHaveBeenCalledTimes(2);
  });

  it('never asks for the animations of an eased transition or a one-off entrance', () => {
    // WebKit keeps every animation object it hands the page, so a colour fade at each window
    // switch must not be fetched only to be found to need nothing.
    const dot = cssAnimation('hud-twinkle', 5000);
    const asked = vi.fn(() => asAnimations([dot]));
    const doc = Object.assign(document, { getAnimations: asked });
    renderHook(() => useAmbientGrid(doc));
    const fade = transition(5_070, { property: 'color' });
    const score = element([fade], { transitionTimingFunction: 'ease' });
    const elementAsked = vi.spyOn(score as unknown as { getAnimations: () => Animation[] }, 'getAnimations');
    score.dispatchEvent(Object.assign(new Event('transitionstart', { bubbles: true }), { propertyName: 'color' }));
    const entrance = cssAnimation('intv-pop-in', 5_130, { iterations: 1 });
    const card = element([entrance], { animationIterationCount: '1' });
    const cardAsked = vi.spyOn(card as unknown as { getAnimations: () => Animation[] }, 'getAnimations');
    started(card, 'intv-pop-in');
    expect(elementAsked).not.toHaveBeenCalled();
    expect(cardAsked).not.toHaveBeenCalled();
    expect(asked).not.toHaveBeenCalled();
    expect([fade.startTime, entrance.startTime]).toEqual([5_070, 5_130]);
  });
});

describe('useGridAligned', () => {
  // A beat element as WebKit hands it out: its one animation running or paused.
  function beatElement(playState: AnimationPlayState): HTMLElement & { playState: AnimationPlayState } {
    const element = document.body.appendChild(document.createElement('span')) as HTMLElement & { playState: AnimationPlayState };
    element.playState = playState;
    return Object.assign(element, { getAnimations: () => [{ playState: element.playState }] as unknown as Animation[] });
  }

  function beat(element: Element) {
    act(() => {
      element.dispatchEvent(new Event('animationiteration'));
    });
  }

  // The page's beat, as the bar mounts it; unmounted after each test.
  const mounted: Array<(element: HTMLElement | null) => void> = [];
  function mountBeat(element: HTMLElement | null) {
    const { result } = renderHook(() => useGridBeatRef());
    act(() => result.current(element));
    mounted.push(result.current);
  }

  function aligned(initial: string, element: HTMLElement | null) {
    mountBeat(element);
    return renderHook(({ value }) => useGridAligned(value), { initialProps: { value: initial } });
  }

  afterEach(() => {
    for (const unmountBeat of mounted.splice(0)) act(() => unmountBeat(null));
    vi.useRealTimers();
    document.body.replaceChildren();
  });

  it('holds a new value until the beat reports the next tick, then shows the newest', () => {
    const element = beatElement('running');
    const { result, rerender } = aligned('0:01', element);
    rerender({ value: '0:02' });
    expect(result.current.shown).toBe('0:01');
    rerender({ value: '0:03' });
    expect(result.current.shown).toBe('0:01');
    beat(element);
    expect(result.current.shown).toBe('0:03');
    // A beat with nothing new changes nothing.
    beat(element);
    expect(result.current.shown).toBe('0:03');
  });

  it.each<[string, HTMLElement | null | (() => HTMLElement)]>([
    ['no beat element', null],
    ['a beat paused with the hidden window', () => beatElement('paused')],
    ['a page without Web Animations', () => document.body.appendChild(document.createElement('span'))],
  ])('shows a new value at once with %s', (_case, make) => {
    const { result, rerender } = aligned('0:01', typeof make === 'function' ? make() : make);
    rerender({ value: '0:02' });
    expect(result.current.shown).toBe('0:02');
  });

  it('lets a held value through when the beat stops before it comes', () => {
    vi.useFakeTimers();
    const element = beatElement('running');
    const { result, rerender } = aligned('0:01', element);
    rerender({ value: '0:02' });
    act(() => vi.advanceTimersByTime(GRID_BEAT_FALLBACK_MS - 1));
    expect(result.current.shown).toBe('0:01');
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.shown).toBe('0:02');
  });

  it('compares with the function it is given, so an equal copy is not held', () => {
    const element = beatElement('running');
    const same = (a: number[], b: number[]) => a.every((v, i) => v === b[i]);
    mountBeat(element);
    const { result, rerender } = renderHook(({ value }) => useGridAligned(value, same), { initialProps: { value: [1, 2] } });
    const copy = [1, 2];
    rerender({ value: copy });
    expect(result.current.shown).toBe(copy);
    rerender({ value: [1, 3] });
    expect(result.current.shown).toEqual([1, 2]);
    beat(element);
    expect(result.current.shown).toEqual([1, 3]);
  });

  it('follows the newest beat mounted, and the one before once that goes', () => {
    // A card mounted over the bar with a beat of its own would take over; when it goes, the
    // bar's beat is followed again, so the count and the clock keep to one grid.
    const bars = beatElement('running');
    const card = beatElement('running');
    mountBeat(bars);
    const { result } = renderHook(() => {
      const [calls, setCalls] = useState(0);
      return { calls, runs: useGridBeat(() => setCalls((n) => n + 1)) };
    });
    expect(result.current.runs()).toBe(true);
    beat(bars);
    expect(result.current.calls).toBe(1);

    mountBeat(card);
    beat(bars);
    beat(card);
    expect(result.current.calls).toBe(2);

    act(() => mounted.pop()!(null));
    beat(card);
    beat(bars);
    expect(result.current.calls).toBe(3);

    act(() => mounted.pop()!(null));
    expect(result.current.runs()).toBe(false);
    beat(bars);
    expect(result.current.calls).toBe(3);
  });
});
