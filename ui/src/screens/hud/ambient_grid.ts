// The page's endless animations (the bar's dots and pulses, the progress ring, the flow
// celebration, the badge halo) run on one shared grid of ticks.
//
// WebKit without GPU compositing repaints the page for every frame an animation asks for, and
// an eased animation asks for every frame: a handful of them cost a third of a core. Drawn in
// steps() instead, an animation asks for a frame only when its next step begins, so each of
// them declares keyframe intervals that last a whole number of ticks and a steps() count equal
// to that number (the CSS beside each one says how). Animations that started at different
// moments would still tick out of step with each other, each adding its own repaints; the
// bar therefore moves every endless animation that starts later onto the ticks of those that
// already run, by at most half a tick, so the page repaints about five times a second in all.
//
// A tick is 200 ms: every repaint costs the same few milliseconds whatever changed, so the
// length of a tick sets the cost of all the motion on the page. The dots' periods (2.0 s to
// 3.0 s in 0.2 s steps) are whole numbers of such ticks, so they keep their exact periods.
//
// Drawing that follows the clock (the session's clock, the delay gate's count) changes once a
// second at moments of its own; useGridAligned holds such a change back to the grid's next
// tick, so it is drawn in the same repaint as the animations instead of one more.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { flushSync } from 'react-dom';

/** The length of one tick: every endless animation changes its look only on these. */
export const AMBIENT_STEP_MS = 200;

/** The start time nearest to `start` that lies a whole number of steps from `reference`. */
export function alignedStartTime(start: number, reference: number, stepMs: number = AMBIENT_STEP_MS): number {
  return reference + Math.round((start - reference) / stepMs) * stepMs;
}

/** A CSS animation that repeats for ever (transitions and one-off entrances are left alone). */
function isEndlessCssAnimation(animation: Animation): boolean {
  return 'animationName' in animation && animation.effect?.getTiming().iterations === Infinity;
}

/**
 * A CSS transition drawn in steps(): it starts when a style changes, usually in a tick's frame
 * but a little after the tick, and its later steps would each miss the grid's frames by that
 * little. It follows the grid, never sets it, as does a one-off animation drawn in steps (the
 * nudge's lifetime bar).
 */
function isSteppedTransition(animation: Animation): boolean {
  return 'transitionProperty' in animation && /^steps\(/.test(animation.effect?.getTiming().easing ?? '');
}

function runningStart(animation: Animation): number | null {
  return animation.playState === 'running' && typeof animation.startTime === 'number' ? animation.startTime : null;
}

/**
 * Moves `started` onto the ticks of the endless animations in `all` that are already on the
 * grid (recorded in `onGrid`); when none is, the first other running one sets the grid. A
 * stepped transition, or a one-off animation the caller knows is drawn in steps (`stepped`:
 * a CSS animation's steps() live in its keyframes, not in its timing), is moved the same way
 * but never sets the grid.
 * Returns whether `started` was moved.
 */
export function alignToGrid(
  started: Animation,
  all: readonly Animation[],
  onGrid: WeakSet<Animation>,
  stepMs: number = AMBIENT_STEP_MS,
  stepped = false,
): boolean {
  const start = runningStart(started);
  const endless = isEndlessCssAnimation(started);
  if (start === null || !(endless || stepped || isSteppedTransition(started))) return false;
  const others = all.filter((animation) => animation !== started && isEndlessCssAnimation(animation) && runningStart(animation) !== null);
  const reference = others.find((animation) => onGrid.has(animation)) ?? others[0];
  if (endless) onGrid.add(started);
  if (!reference) return false;
  onGrid.add(reference);
  const aligned = alignedStartTime(start, runningStart(reference) as number, stepMs);
  if (Math.abs(aligned - start) < 0.5) return false;
  started.startTime = aligned;
  return true;
}

/** What the grid needs of the document (a stand-in in tests). */
export interface AnimatedDocument {
  getAnimations?: () => Animation[];
  defaultView?: { getComputedStyle(element: Element): GridStyle } | null;
  addEventListener(type: string, listener: EventListener, capture?: boolean): void;
  removeEventListener(type: string, listener: EventListener, capture?: boolean): void;
}

type GridStyle = Pick<CSSStyleDeclaration, 'animationIterationCount' | 'animationTimingFunction' | 'transitionTimingFunction'>;

/**
 * Whether what `event` announces can be an endless animation, one drawn in steps or a stepped
 * transition, read from the element's computed style without asking it for its animations.
 * WebKitGTK never frees an animation object once the page has been handed it: asking each
 * transition's element for its animations kept about 5 KB per transition in the web process
 * for good (bench/webkit_channels_bench.sh, fade-watched against fade), and the bar's colour
 * fades start several transitions at every window switch. So only the few animations the grid
 * moves are ever handed to the page.
 */
export function mayJoinGrid(event: Event, style: GridStyle): boolean {
  if (event.type === 'animationstart') {
    return style.animationIterationCount.split(',').some((count) => count.trim() === 'infinite') || animatesInSteps(event, style);
  }
  return style.transitionTimingFunction.includes('steps(');
}

/** Whether the animation `event` announces is drawn in steps, by its element's computed style. */
function animatesInSteps(event: Event, style: GridStyle): boolean {
  return event.type === 'animationstart' && style.animationTimingFunction.includes('steps(');
}

/**
 * While mounted, puts every endless CSS animation, and every one-off animation or transition
 * drawn in steps, that starts anywhere in `doc` on the grid of the endless animations already
 * running. Does nothing where the page has no Web Animations interface.
 *
 * The grid keeps the endless animations it has put on it and takes its ticks from those still
 * running; it asks the document for all of its animations only while none of them runs. Every
 * such question hands the page each animation then running, a card's entrance or a fade among
 * them, and WebKit keeps all of them, with the elements they animate, once handed out.
 */
export function useAmbientGrid(doc: AnimatedDocument = document): void {
  useEffect(() => {
    if (typeof doc.getAnimations !== 'function') return undefined;
    const onGrid = new WeakSet<Animation>();
    let kept: Animation[] = [];
    const onStart = (event: Event) => {
      const target = event.target as Partial<Element> | null;
      if (!target || typeof target.getAnimations !== 'function') return;
      const style = doc.defaultView?.getComputedStyle(target as Element);
      if (style && !mayJoinGrid(event, style)) return;
      // The event names which of the element's animations started.
      const started = target.getAnimations().find((animation) =>
        event.type === 'animationstart'
          ? 'animationName' in animation && (animation as CSSAnimation).animationName === (event as AnimationEvent).animationName
          : 'transitionProperty' in animation && (animation as CSSTransition).transitionProperty === (event as TransitionEvent).propertyName,
      );
      // One that does not run (a hidden window pauses the page's animations) has no start to move.
      if (!started || runningStart(started) === null) return;
      // An animation whose element is gone is idle for good: let it go.
      kept = kept.filter((animation) => animation.playState !== 'idle');
      const ticking = kept.filter((animation) => animation !== started && runningStart(animation) !== null);
      const all = ticking.length > 0 ? [started, ...ticking] : (doc.getAnimations?.() ?? []);
      alignToGrid(started, all, onGrid, AMBIENT_STEP_MS, style !== undefined && animatesInSteps(event, style));
      for (const animation of [started, ...all]) {
        if (onGrid.has(animation) && !kept.includes(animation)) kept.push(animation);
      }
    };
    doc.addEventListener('animationstart', onStart, true);
    doc.addEventListener('transitionstart', onStart, true);
    return () => {
      doc.removeEventListener('animationstart', onStart, true);
      doc.removeEventListener('transitionstart', onStart, true);
    };
  }, [doc]);
}

/**
 * The class of the empty element that beats on the grid: an endless animation of one tick
 * that draws nothing (the element is hidden and its keyframes only keep it so), put on the
 * grid like any other. WebKit sends its `animationiteration` events while it updates the
 * animations of a tick's frame, before it lays out and paints that frame.
 *
 * The page has one beat, the bar's, for as long as a session runs; whatever else follows the
 * grid (the delay gate's count and bar) listens to it. A beat of its own in each card would
 * be a new animation object for every card, fetched to put it on the grid, and WebKit keeps
 * every one it hands the page together with the card it animated.
 */
export const GRID_BEAT_CLASS = 'ambient-beat';

/** How long a held value waits for a beat that does not come before it is drawn anyway. */
export const GRID_BEAT_FALLBACK_MS = 3 * AMBIENT_STEP_MS;

// The beat elements mounted, the newest last: the newest is the page's beat.
let beats: HTMLElement[] = [];
const beatWatchers = new Set<() => void>();

function watchBeat(onChange: () => void): () => void {
  beatWatchers.add(onChange);
  return () => beatWatchers.delete(onChange);
}

function currentBeat(): HTMLElement | null {
  return beats.at(-1) ?? null;
}

function setBeats(next: HTMLElement[]): void {
  const before = currentBeat();
  beats = next;
  if (currentBeat() !== before) for (const onChange of [...beatWatchers]) onChange();
}

/**
 * The ref for the element that beats (give it the class GRID_BEAT_CLASS): while mounted it is
 * the beat that useGridAligned and useGridBeat follow.
 */
export function useGridBeatRef(): (element: HTMLElement | null) => void {
  const mounted = useRef<HTMLElement | null>(null);
  return useCallback((element: HTMLElement | null) => {
    const previous = mounted.current;
    mounted.current = element;
    setBeats([...beats.filter((beat) => beat !== previous), ...(element ? [element] : [])]);
  }, []);
}

function beatRuns(element: Element | null): boolean {
  if (!element || typeof element.getAnimations !== 'function') return false;
  return element.getAnimations().some((animation) => animation.playState === 'running');
}

/**
 * Calls `onBeat` in every frame of the grid's ticks, from inside the frame WebKit is building,
 * for as long as the page's beat runs; `onBeat` may be a new function on every render.
 * Returns whether a beat is mounted and running now (none runs while the window is hidden,
 * under reduced motion, or where the page has no Web Animations).
 */
export function useGridBeat(onBeat: () => void): () => boolean {
  const beat = useSyncExternalStore(watchBeat, currentBeat, currentBeat);
  const latest = useRef(onBeat);
  useLayoutEffect(() => {
    latest.current = onBeat;
  });
  useEffect(() => {
    if (!beat) return undefined;
    const listener = () => latest.current();
    beat.addEventListener('animationiteration', listener);
    return () => beat.removeEventListener('animationiteration', listener);
  }, [beat]);
  return useCallback(() => beatRuns(beat), [beat]);
}

/**
 * Shows `value` once the grid's next tick is drawn rather than at once: a change is held until
 * the page's beat (see useGridBeatRef) reports a tick, and the new value is rendered from
 * inside that frame, so its repaint is the animations' repaint. Where no beat runs (a hidden
 * window pauses it, reduced motion removes it, a page without Web Animations has none) there
 * is no frame to join and the value is shown at once; a beat that stops mid-wait lets the
 * value through after GRID_BEAT_FALLBACK_MS.
 * `same` tells a new value from the one shown (by default Object.is).
 */
export function useGridAligned<T>(value: T, same: (a: T, b: T) => boolean = Object.is): { shown: T } {
  const [shown, setShown] = useState(value);
  const latest = useRef(value);
  latest.current = value;
  const shownNow = useRef(shown);
  shownNow.current = shown;
  const sameRef = useRef(same);
  sameRef.current = same;
  const differs = !same(shown, value);

  const beatRunsNow = useGridBeat(() => {
    if (sameRef.current(shownNow.current, latest.current)) return;
    // Rendered now, inside the frame WebKit is building, not in a later task.
    flushSync(() => setShown(() => latest.current));
  });

  // Runs before the browser draws: where nothing beats, the value is shown in the same task
  // that changed it, with no frame of the old one in between.
  useLayoutEffect(() => {
    if (!differs) return undefined;
    if (!beatRunsNow()) {
      setShown(() => latest.current);
      return undefined;
    }
    const fallback = setTimeout(() => setShown(() => latest.current), GRID_BEAT_FALLBACK_MS);
    return () => clearTimeout(fallback);
    // One wait per held change: a newer value arriving during the wait is shown by the same
    // beat (it reads `latest`), so the wait does not start over.
  }, [differs, beatRunsNow]);

  return { shown: differs ? shown : value };
}
