import type { Clock, Scheduler } from '.';

const SECOND = 1000;

/**
 * The most seconds one firing makes up. A page starved of CPU fires its one-second
 * interval late, and the browser schedules the next firing from the late one, so the
 * delays add up (minutes per hour on a loaded machine); a ticker counts the seconds the
 * clock says have passed instead. A longer gap is a suspended machine or a clock that was
 * set, not a stall: it counts as one second and the count starts anew, so a laptop that
 * wakes up does not find an hour of drain or a countdown run out at once.
 */
export const MAX_CATCH_UP_SECONDS = 60;

/** Stops a ticker; calling it again does nothing. */
export type StopTicker = () => void;

/**
 * Calls `onSeconds(due)` about once a second, where `due` is at least 1 and counts the
 * seconds the firings fell behind the clock since the ticker started, so that counting
 * `due` seconds per call keeps a countdown or a session clock on time however late the
 * firings come. The callback may stop the ticker; it should then count no further.
 */
export function startSecondTicker(
  onSeconds: (due: number) => void,
  clock: Clock,
  scheduler: Scheduler,
): StopTicker {
  let start = clock.now();
  let counted = 0;
  let handle: unknown = scheduler.setInterval(() => {
    const passed = Math.floor((clock.now() - start) / SECOND);
    let due = Math.max(1, passed - counted);
    if (due > MAX_CATCH_UP_SECONDS || passed < counted - 1) {
      start = clock.now();
      counted = 0;
      due = 1;
    } else {
      counted += due;
    }
    onSeconds(due);
  }, SECOND);
  return () => {
    if (handle === null) return;
    scheduler.clearInterval(handle);
    handle = null;
  };
}
