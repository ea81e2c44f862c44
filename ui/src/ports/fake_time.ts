import type { Clock, Logger, Scheduler, TimerHandle } from '.';

interface Timer {
  id: number;
  due: number;
  every: number | null;
  callback: () => void;
}

/** A clock and scheduler that move only when a test advances them. */
export class FakeTime implements Clock, Scheduler {
  private current: number;
  private timers = new Map<number, Timer>();
  private nextId = 1;

  constructor(start = Date.UTC(2026, 0, 5, 9, 0, 0)) {
    this.current = start;
  }

  now(): number {
    return this.current;
  }

  setInterval(callback: () => void, ms: number): TimerHandle {
    return this.add(callback, ms, ms);
  }
  setTimeout(callback: () => void, ms: number): TimerHandle {
    return this.add(callback, ms, null);
  }
  clearInterval(handle: TimerHandle): void {
    this.timers.delete(handle as number);
  }
  clearTimeout(handle: TimerHandle): void {
    this.timers.delete(handle as number);
  }

  get pendingTimers(): number {
    return this.timers.size;
  }

  /** Moves time forward, firing every timer that falls due, in order. */
  advance(ms: number): void {
    const end = this.current + ms;
    for (;;) {
      let next: Timer | undefined;
      for (const timer of this.timers.values()) {
        if (timer.due <= end && (!next || timer.due < next.due || (timer.due === next.due && timer.id < next.id))) {
          next = timer;
        }
      }
      if (!next) break;
      this.current = Math.max(this.current, next.due);
      if (next.every === null) this.timers.delete(next.id);
      else next.due += next.every;
      next.callback();
    }
    this.current = end;
  }

  /**
   * Time passes while nothing runs, as in a page starved of CPU: each overdue timer then
   * fires once, late, at the next advance, and an interval counts its next period from there.
   */
  stall(ms: number): void {
    this.current += ms;
    for (const timer of this.timers.values()) timer.due = Math.max(timer.due, this.current);
  }

  private add(callback: () => void, ms: number, every: number | null): number {
    const id = this.nextId++;
    this.timers.set(id, { id, due: this.current + Math.max(0, ms), every: every === null ? null : Math.max(1, every), callback });
    return id;
  }
}

/** Collects console lines as joined text so tests can look for exact lines. */
export class RecordingLogger implements Logger {
  readonly lines: string[] = [];
  log = (...args: unknown[]) => this.push(args);
  warn = (...args: unknown[]) => this.push(args);
  error = (...args: unknown[]) => this.push(args);

  has(prefix: string): boolean {
    return this.lines.some((line) => line.startsWith(prefix));
  }
  count(prefix: string): number {
    return this.lines.filter((line) => line.startsWith(prefix)).length;
  }
  clear(): void {
    this.lines.length = 0;
  }

  private push(args: unknown[]): void {
    this.lines.push(args.map((a) => (typeof a === 'string' ? a : JSON.stringify(a))).join(' '));
  }
}
