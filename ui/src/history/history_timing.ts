// How long the history panel takes to show, as entries of the page's performance timeline:
//   mark    "history:open"   the panel is mounted (its chunk is loaded, the read is asked for)
//   measure "history:load"   the snapshot's round trip: native read, transfer, parse
//   measure "history:view"   the page's aggregation of the snapshot
//   measure "chart:<title>"  one chart, from building it to its first drawing
//   measure "history:ready"  "history:open" until every chart of the overview has drawn
//   measure "history:shown"  "history:open" until the frame after that has been painted
// Nothing is logged; a timeline entry costs a few microseconds, and only whoever asks for
// the entries (the history benchmark, through WebDriver) ever reads them.

export const OPEN_MARK = 'history:open';
export const READY_MEASURE = 'history:ready';
export const SHOWN_MEASURE = 'history:shown';

/** The timeline the marks go to; absent in a page without one. */
type Timeline = Pick<Performance, 'mark' | 'measure' | 'now'>;

function timeline(): Timeline | null {
  return typeof performance !== 'undefined' && typeof performance.mark === 'function' ? performance : null;
}

/** The panel is mounted: later measures start here. */
export function markOpen(): void {
  timeline()?.mark(OPEN_MARK);
}

/** The page's clock in milliseconds, for measures that start at a moment of their own. */
export function now(): number {
  return timeline()?.now() ?? 0;
}

/** Measures from `start` (a `now()` reading) to this moment under `name`. */
export function measureSince(name: string, start: number): void {
  try {
    timeline()?.measure(name, { start });
  } catch {
    // A timeline that refuses the entry changes nothing the user sees.
  }
}

function measureFromOpen(name: string): void {
  try {
    timeline()?.measure(name, OPEN_MARK);
  } catch {
    // No "history:open" mark (cleared, or a timeline without marks).
  }
}

/**
 * "history:ready": from the panel's mount until now; then "history:shown" once the frame
 * that shows it has been painted (the task after the next animation frame, which the
 * browser runs after that frame's paint). Nothing when the mount was not marked.
 */
export function measureReady(): void {
  measureFromOpen(READY_MEASURE);
  if (typeof requestAnimationFrame === 'function') {
    requestAnimationFrame(() => setTimeout(() => measureFromOpen(SHOWN_MEASURE), 0));
  }
}

/**
 * Counts charts as they draw and calls `onReady` once, when `expected` of them have. Returns
 * the function each chart calls after its first drawing; calls beyond `expected` (a chart
 * drawn again) change nothing. With nothing to draw the caller is ready by itself.
 */
export function whenDrawn(expected: number, onReady: () => void): () => void {
  let drawn = 0;
  let done = false;
  return () => {
    drawn += 1;
    if (!done && drawn >= expected) {
      done = true;
      onReady();
    }
  };
}
