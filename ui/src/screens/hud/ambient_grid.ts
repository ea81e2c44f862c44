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
// already run, by at most half a tick, so the page repaints about ten times a second in all.

import { useEffect } from 'react';

/** The length of one tick: every endless animation changes its look only on these. */
export const AMBIENT_STEP_MS = 100;

/** The start time nearest to `start` that lies a whole number of steps from `reference`. */
export function alignedStartTime(start: number, reference: number, stepMs: number = AMBIENT_STEP_MS): number {
  return reference + Math.round((start - reference) / stepMs) * stepMs;
}

/** A CSS animation that repeats for ever (transitions and one-off entrances are left alone). */
function isEndlessCssAnimation(animation: Animation): boolean {
  return 'animationName' in animation && animation.effect?.getTiming().iterations === Infinity;
}

function runningStart(animation: Animation): number | null {
  return animation.playState === 'running' && typeof animation.startTime === 'number' ? animation.startTime : null;
}

/**
 * Moves `started` onto the ticks of the endless animations in `all` that are already on the
 * grid (recorded in `onGrid`); when none is, the first other running one sets the grid.
 * Returns whether `started` was moved.
 */
export function alignToGrid(started: Animation, all: readonly Animation[], onGrid: WeakSet<Animation>, stepMs: number = AMBIENT_STEP_MS): boolean {
  const start = runningStart(started);
  if (start === null || !isEndlessCssAnimation(started)) return false;
  const others = all.filter((animation) => animation !== started && isEndlessCssAnimation(animation) && runningStart(animation) !== null);
  const reference = others.find((animation) => onGrid.has(animation)) ?? others[0];
  onGrid.add(started);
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
  addEventListener(type: string, listener: EventListener, capture?: boolean): void;
  removeEventListener(type: string, listener: EventListener, capture?: boolean): void;
}

/**
 * While mounted, puts every endless CSS animation that starts anywhere in `doc` on the grid of
 * those already running. Does nothing where the page has no Web Animations interface.
 */
export function useAmbientGrid(doc: AnimatedDocument = document): void {
  useEffect(() => {
    if (typeof doc.getAnimations !== 'function') return undefined;
    const onGrid = new WeakSet<Animation>();
    const onStart = (event: Event) => {
      const { animationName } = event as AnimationEvent;
      const target = event.target as Partial<Element> | null;
      if (!target || typeof target.getAnimations !== 'function') return;
      const started = target
        .getAnimations()
        .find((animation) => 'animationName' in animation && (animation as CSSAnimation).animationName === animationName);
      if (started) alignToGrid(started, doc.getAnimations?.() ?? [], onGrid);
    };
    doc.addEventListener('animationstart', onStart, true);
    return () => doc.removeEventListener('animationstart', onStart, true);
  }, [doc]);
}
