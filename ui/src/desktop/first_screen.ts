import type { ScreenState } from '../controller/controller_state';

/** What announcing the first screen needs from the page: its screen, and the browser's frames. */
export interface FirstScreenSource {
  screen(): ScreenState;
  subscribe(listener: () => void): () => void;
  /** Runs `callback` before the browser's next paint (requestAnimationFrame). */
  frame(callback: () => void): void;
  log(line: string): void;
  /**
   * The screen the page's first render drew, said on the first frame ("[App] First frame
   * drawn: <screen>"): with the shell's start-up facts it is the real first screen, never the
   * loading pill.
   */
  firstFrame?: ScreenState;
}

/**
 * Says once, on the console (which the shell forwards to the program's output), that
 * the first real screen is drawn: the start-up's "Initializing..." pill has given way
 * to the bar or a panel, and the browser has painted it (the second frame after the
 * change, since the first runs before that paint). Tools that look at the program from
 * outside — `make run`'s screenshot on a virtual display — wait for this line.
 */
export function announceFirstScreen(source: FirstScreenSource): () => void {
  let done = false;
  let cancelled = false;
  let unsubscribe: (() => void) | null = null;
  const check = () => {
    if (done) return;
    const screen = source.screen();
    if (screen === 'loading') return;
    done = true;
    unsubscribe?.();
    unsubscribe = null;
    source.frame(() =>
      source.frame(() => {
        if (!cancelled) source.log(`[App] First screen drawn: ${screen}`);
      }),
    );
  };
  const first = source.firstFrame;
  if (first !== undefined) {
    source.frame(() => {
      if (!cancelled) source.log(`[App] First frame drawn: ${first}`);
    });
  }
  unsubscribe = source.subscribe(check);
  check();
  return () => {
    done = true;
    cancelled = true;
    unsubscribe?.();
    unsubscribe = null;
  };
}
