import { useEffect, useState, type ComponentType, type JSX } from 'react';
import { consoleLogger, type Logger } from '../ports';

// Screens the first screen (the bar, the calibration panel) never draws live in chunks of their
// own, loaded when they are first needed or when the page is idle after its first screen, so
// that an idle bar does not hold their code all day.

/** A screen drawn from a chunk loaded on first use; `preload` loads it ahead of time. */
export interface DeferredScreen<P> {
  (props: P): JSX.Element | null;
  preload(): Promise<void>;
}

/**
 * Wraps a dynamic import of a screen component. Loaded by hand rather than through lazy() and
 * Suspense: a Suspense boundary would hold the finished screen back until its fallback had
 * been shown for a while, where this draws it in the render after its chunk arrived. Until
 * then it draws nothing, and the focus keeper moves the focus in once its controls appear.
 */
export function deferredScreen<P extends object>(
  name: string,
  load: () => Promise<ComponentType<P>>,
  logger: Pick<Logger, 'error'> = consoleLogger,
): DeferredScreen<P> {
  let component: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const start = (): Promise<ComponentType<P>> => {
    loading ??= load().then(
      (loaded) => (component = loaded),
      (error: unknown) => {
        // A failed load (a chunk missing from the bundle) is tried again on the next open.
        loading = null;
        throw error;
      },
    );
    return loading;
  };

  function Deferred(props: P): JSX.Element | null {
    const [Screen, setScreen] = useState<ComponentType<P> | null>(() => component);
    useEffect(() => {
      if (Screen) return;
      let live = true;
      start().then(
        (loaded) => live && setScreen(() => loaded),
        (error: unknown) => logger.error(`[App] Failed to load ${name}:`, error),
      );
      return () => {
        live = false;
      };
    }, [Screen]);
    return Screen ? <Screen {...props} /> : null;
  }
  Deferred.displayName = `Deferred(${name})`;
  return Object.assign(Deferred, { preload: () => start().then(() => undefined) });
}

export interface IdleScheduler {
  /** Runs the task once the page has nothing else to do; answers a cancel. */
  whenIdle(task: () => void): () => void;
}

/** requestIdleCallback where the engine has it, else a timer that leaves the current frames be. */
export const browserIdle: IdleScheduler = {
  whenIdle(task) {
    if (typeof window.requestIdleCallback === 'function') {
      const id = window.requestIdleCallback(task, { timeout: 5000 });
      return () => window.cancelIdleCallback(id);
    }
    const id = window.setTimeout(task, 500);
    return () => window.clearTimeout(id);
  },
};

/**
 * Loads the screens one idle slot at a time, in the order given; answers a cancel that stops
 * what has not started yet. A failed load is logged and the next one goes on.
 */
export function preloadWhenIdle(
  screens: ReadonlyArray<Pick<DeferredScreen<never>, 'preload'>>,
  idle: IdleScheduler = browserIdle,
  logger: Pick<Logger, 'error'> = consoleLogger,
): () => void {
  let cancel: (() => void) | null = null;
  let stopped = false;
  const next = (index: number) => {
    if (stopped || index >= screens.length) return;
    cancel = idle.whenIdle(() => {
      cancel = null;
      screens[index]!.preload().then(
        () => next(index + 1),
        (error: unknown) => {
          logger.error('[App] Failed to preload a screen:', error);
          next(index + 1);
        },
      );
    });
  };
  next(0);
  return () => {
    stopped = true;
    cancel?.();
  };
}
