import { afterEach, describe, expect, it, vi } from 'vitest';
import { WARMUP_DELAY_MS, warmWhenIdle, type WarmupHost } from './history_warmup';

/** A page whose idleness the test sets, with a clock the test moves. */
function fakePage(idle: boolean) {
  let now = 0;
  let timers: { at: number; run: () => void }[] = [];
  const listeners = new Set<() => void>();
  const page = {
    idle,
    warm: vi.fn<(signal: AbortSignal) => Promise<void>>(() => Promise.resolve()),
    set(next: boolean) {
      page.idle = next;
      for (const listener of [...listeners]) listener();
    },
    advance(ms: number) {
      now += ms;
      const due = timers.filter((t) => t.at <= now);
      timers = timers.filter((t) => t.at > now);
      for (const t of due) t.run();
    },
    pendingTimers: () => timers.length,
    listenerCount: () => listeners.size,
    host: null as unknown as WarmupHost,
  };
  page.host = {
    isIdle: () => page.idle,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    after(ms, run) {
      const timer = { at: now + ms, run };
      timers.push(timer);
      return () => {
        timers = timers.filter((t) => t !== timer);
      };
    },
    warm: (signal) => page.warm(signal),
  };
  return page;
}

/** Lets the warm-up's promise callbacks run. */
const settled = () => new Promise<void>((done) => queueMicrotask(() => queueMicrotask(() => queueMicrotask(done))));

afterEach(() => vi.restoreAllMocks());

describe('warmWhenIdle', () => {
  it('warms once, after the bar has been idle for the delay, and stops listening', async () => {
    const page = fakePage(true);
    warmWhenIdle(page.host);
    page.advance(WARMUP_DELAY_MS - 1);
    expect(page.warm).not.toHaveBeenCalled();
    page.advance(1);
    expect(page.warm).toHaveBeenCalledTimes(1);
    await settled();
    expect(page.listenerCount()).toBe(0);
    // Later idle stretches warm nothing again.
    page.set(false);
    page.set(true);
    page.advance(WARMUP_DELAY_MS * 3);
    expect(page.warm).toHaveBeenCalledTimes(1);
  });

  it('waits for the page to reach the idle bar (start-up, calibration, a session)', () => {
    const page = fakePage(false);
    warmWhenIdle(page.host);
    page.advance(WARMUP_DELAY_MS * 5);
    expect(page.warm).not.toHaveBeenCalled();
    page.set(true);
    page.advance(WARMUP_DELAY_MS);
    expect(page.warm).toHaveBeenCalledTimes(1);
  });

  it('starts the delay again when the bar leaves idle before it has passed', () => {
    const page = fakePage(true);
    warmWhenIdle(page.host);
    page.advance(WARMUP_DELAY_MS - 100);
    page.set(false); // the user opened a panel
    page.advance(WARMUP_DELAY_MS);
    expect(page.warm).not.toHaveBeenCalled();
    expect(page.pendingTimers()).toBe(0);
    page.set(true);
    page.advance(WARMUP_DELAY_MS - 1);
    expect(page.warm).not.toHaveBeenCalled();
    page.advance(1);
    expect(page.warm).toHaveBeenCalledTimes(1);
  });

  it('keeps one timer while state changes arrive during an idle stretch', () => {
    const page = fakePage(true);
    warmWhenIdle(page.host);
    for (let i = 0; i < 10; i++) {
      page.advance(100);
      page.set(true);
    }
    expect(page.pendingTimers()).toBe(1);
    page.advance(WARMUP_DELAY_MS - 1000);
    expect(page.warm).toHaveBeenCalledTimes(1);
  });

  it('warms nothing once stopped (the page unmounted)', () => {
    const page = fakePage(true);
    const stop = warmWhenIdle(page.host);
    stop();
    expect(page.pendingTimers()).toBe(0);
    expect(page.listenerCount()).toBe(0);
    page.set(true);
    page.advance(WARMUP_DELAY_MS * 2);
    expect(page.warm).not.toHaveBeenCalled();
  });

  it('reports a failed warm-up without retrying it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const page = fakePage(true);
    page.warm.mockRejectedValueOnce(new Error('chunk missing'));
    warmWhenIdle(page.host);
    page.advance(WARMUP_DELAY_MS);
    await settled();
    expect(warn).toHaveBeenCalledWith('[History] Warm-up failed:', expect.any(Error));
    page.set(false);
    page.set(true);
    page.advance(WARMUP_DELAY_MS * 2);
    expect(page.warm).toHaveBeenCalledTimes(1);
  });

  it('aborts a warm-up under way when the bar leaves idle, and does not start it again', async () => {
    const page = fakePage(true);
    let finishWarm: () => void = () => undefined;
    page.warm.mockImplementationOnce(() => new Promise<void>((done) => (finishWarm = done)));
    warmWhenIdle(page.host);
    page.advance(WARMUP_DELAY_MS);
    const signal = page.warm.mock.calls[0][0];
    page.set(true); // another idle state change: nothing to give way to
    expect(signal.aborted).toBe(false);
    page.set(false); // the user opened a panel
    expect(signal.aborted).toBe(true);
    finishWarm();
    await settled();
    page.set(true);
    page.advance(WARMUP_DELAY_MS * 3);
    expect(page.warm).toHaveBeenCalledTimes(1);
    expect(page.listenerCount()).toBe(0);
  });

  it('aborts a warm-up under way when stopped', () => {
    const page = fakePage(true);
    page.warm.mockImplementationOnce(() => new Promise<void>(() => undefined));
    const stop = warmWhenIdle(page.host);
    page.advance(WARMUP_DELAY_MS);
    stop();
    expect(page.warm.mock.calls[0][0].aborted).toBe(true);
    expect(page.listenerCount()).toBe(0);
  });
});
