// The first open of the history panel used to pay for things that have nothing to do with
// the user's data: fetching and compiling the panel's chunk and its chart library, and the
// chart library's first drawing (its canvas, its fonts, its code run for the first time),
// together ~0.25 s on this kind of machine even with an empty store. The bar spends most of
// its life idle, so it pays for them there instead: once, a while after the page has settled
// at the idle bar, it loads the chunk and draws a throw-away panel off screen. Opening the
// panel before that simply loads the chunk as it always did (the same module, fetched once).

/** What the page tells the warm-up about itself. */
export interface WarmupHost {
  /** True while the bar is idle: no panel, no session, no prompt. */
  isIdle(): boolean;
  /** Calls `listener` whenever the page's state changes; returns the unsubscribe. */
  subscribe(listener: () => void): () => void;
  /** Runs `run` after `ms`; returns the cancel. Injected so tests own the clock. */
  after(ms: number, run: () => void): () => void;
  /**
   * Loads the panel's chunk and draws the panel once; settles when done. `signal` aborts
   * when the bar stops being idle: whatever is left of the warm-up gives way at once.
   */
  warm(signal: AbortSignal): Promise<void>;
}

/** How long the bar must stay idle before the warm-up starts: start-up work settles first. */
export const WARMUP_DELAY_MS = 1500;

/**
 * Warms the history panel once, after the bar has been idle for `WARMUP_DELAY_MS` without
 * interruption (leaving the idle bar before then waits for the next idle stretch). Leaving
 * the idle bar while it runs aborts it, so that it never competes with what the user asked
 * for (opening the panel then warms it anyway). Neither an aborted nor a failed warm-up is
 * tried again: the panel's own load reports a failure when the user opens it. Returns the
 * stop, which also cancels or aborts a warm-up not yet finished.
 */
export function warmWhenIdle(host: WarmupHost): () => void {
  let state: 'waiting' | 'warming' | 'done' = 'waiting';
  let cancelTimer: (() => void) | null = null;
  let warming: AbortController | null = null;

  const check = () => {
    if (state === 'done') return;
    if (!host.isIdle()) {
      cancelTimer?.();
      cancelTimer = null;
      warming?.abort();
      return;
    }
    if (state === 'warming' || cancelTimer) return;
    cancelTimer = host.after(WARMUP_DELAY_MS, () => {
      cancelTimer = null;
      if (state !== 'waiting' || !host.isIdle()) return;
      state = 'warming';
      const controller = new AbortController();
      warming = controller;
      host
        .warm(controller.signal)
        .catch((error: unknown) => console.warn('[History] Warm-up failed:', error))
        .finally(() => {
          warming = null;
          finish();
        });
    });
  };

  const unsubscribe = host.subscribe(check);
  const finish = () => {
    state = 'done';
    cancelTimer?.();
    cancelTimer = null;
    warming?.abort();
    warming = null;
    unsubscribe();
  };
  check();
  return finish;
}

/** The real warm-up: the panel's chunk (the module the panel host loads), then the panel drawn once. */
export async function warmHistoryPanel(signal: AbortSignal): Promise<void> {
  const { warmPanel } = await import('./panel_warmup');
  if (!signal.aborted) await warmPanel(document, Date.now(), undefined, signal);
}
