import type { SessionMode } from '../scoring/types';
import type { Logger } from '../ports';
import type { RecoveryData } from './records';

export const OVERTIME_AFTER_SECONDS = 300;
export const RECOVERY_SAVE_EVERY_SECONDS = 30;

export interface TimerInputs {
  active: boolean;
  paused: boolean;
  plannedMinutes: number;
  sessionId: string | null;
  sessionStart: string | null;
  mode: SessionMode;
  intention: string | null;
  bandwidth: number;
  whitelistedApps: readonly string[];
  whitelistedDomains: readonly string[];
  initialElapsedSeconds: number;
}

export interface TimerCallbacks {
  onTimeUp?(): void;
  onOvertime?(): void;
}

export interface RecoveryStore {
  saveRecoveryData(data: RecoveryData): Promise<unknown>;
}

export interface TimerView {
  elapsedSeconds: number;
  timeRemaining: number;
  isOvertime: boolean;
  overtimeSeconds: number;
  extensionMinutes: number;
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((v, i) => v === b[i]);

/** The session clock: elapsed seconds, extensions, time-up, overtime and recovery snapshots. */
export class SessionTimer {
  private inputs: TimerInputs = {
    active: false,
    paused: false,
    plannedMinutes: 0,
    sessionId: null,
    sessionStart: null,
    mode: 'Flow',
    intention: null,
    bandwidth: 0,
    whitelistedApps: [],
    whitelistedDomains: [],
    initialElapsedSeconds: 0,
  };
  private elapsed = 0;
  private extension = 0;
  private timeUpFired = false;
  private overtimeFired = false;
  private overtime = false;
  private lastSave = 0;
  private cachedView: TimerView | null = null;
  // The snapshot write with the store, and the newest snapshot waiting for it.
  private writing: Promise<void> | null = null;
  private waiting: RecoveryData | null = null;

  constructor(
    private readonly store: RecoveryStore,
    private readonly logger: Logger,
    private callbacks: TimerCallbacks = {},
  ) {}

  setCallbacks(callbacks: TimerCallbacks): void {
    this.callbacks = callbacks;
  }

  get elapsedSeconds(): number {
    return this.elapsed;
  }
  get extensionMinutes(): number {
    return this.extension;
  }
  get totalSeconds(): number {
    return (this.inputs.plannedMinutes + this.extension) * 60;
  }
  get timeRemaining(): number {
    return Math.max(0, this.totalSeconds - this.elapsed);
  }
  get overtimeSeconds(): number {
    return Math.max(0, this.elapsed - this.totalSeconds);
  }
  get isOvertime(): boolean {
    return this.overtime;
  }

  view(): TimerView {
    this.cachedView ??= {
      elapsedSeconds: this.elapsed,
      timeRemaining: this.timeRemaining,
      isOvertime: this.overtime,
      overtimeSeconds: this.overtimeSeconds,
      extensionMinutes: this.extension,
    };
    return this.cachedView;
  }

  setInputs(next: Partial<TimerInputs>): void {
    const prev = this.inputs;
    const inputs = { ...prev, ...next };
    this.inputs = inputs;
    this.cachedView = null;
    const adopted = inputs.sessionId !== prev.sessionId;
    if (adopted) this.restart();
    if (!inputs.sessionId) return;
    // A session (started or resumed) is recoverable from its first second, not from its
    // first 30-second mark: a crash before that would otherwise lose it.
    if (adopted) {
      void this.saveSnapshot();
      return;
    }
    if (!inputs.paused) return;
    const becamePaused = !prev.paused;
    const changedWhilePaused =
      inputs.bandwidth !== prev.bandwidth ||
      !sameList(inputs.whitelistedApps, prev.whitelistedApps) ||
      !sameList(inputs.whitelistedDomains, prev.whitelistedDomains);
    if (becamePaused || changedWhilePaused) void this.saveSnapshot();
  }

  /** One second of the clock; counts only while the session runs. */
  tick(): void {
    if (!this.inputs.active || this.inputs.paused) return;
    this.elapsed += 1;
    this.cachedView = null;
    const total = this.totalSeconds;
    const due: Array<() => void> = [];
    if (this.elapsed >= total && !this.timeUpFired) {
      this.timeUpFired = true;
      due.push(() => this.callbacks.onTimeUp?.());
    }
    if (this.elapsed >= total + OVERTIME_AFTER_SECONDS && !this.overtimeFired) {
      this.overtimeFired = true;
      this.overtime = true;
      due.push(() => this.callbacks.onOvertime?.());
    }
    if (this.elapsed - this.lastSave >= RECOVERY_SAVE_EVERY_SECONDS) {
      this.lastSave = this.elapsed;
      void this.saveSnapshot();
    }
    for (const callback of due) callback();
  }

  extendSession(minutes: number): void {
    this.extension += minutes;
    this.timeUpFired = false;
    this.overtimeFired = false;
    this.overtime = false;
    this.cachedView = null;
    this.logger.log(`[Session] Extended by ${minutes} minutes (total extensions: ${this.extension} min)`);
  }

  /**
   * Stores the crash-recovery snapshot; failures are logged and retried at the next mark.
   * One write is with the store at a time. Snapshots taken meanwhile (the clock catching up
   * after a stall takes several at once) wait, and only the newest is written next: sent
   * together, they could reach the store in either order and leave an older one behind. A
   * waiting snapshot of a session that is no longer the timer's is dropped.
   */
  saveSnapshot(): Promise<void> {
    const i = this.inputs;
    if (!i.sessionId) return this.writing ?? Promise.resolve();
    const data: RecoveryData = {
      sessionId: i.sessionId,
      startedAt: i.sessionStart ?? '',
      plannedDurationMinutes: i.plannedMinutes,
      mode: i.mode,
      intention: i.intention,
      elapsedSeconds: this.elapsed,
      bandwidthAtPause: Math.round(i.bandwidth),
      whitelistedApps: [...i.whitelistedApps],
      whitelistedTabs: [...i.whitelistedDomains],
    };
    this.waiting = data;
    this.writing ??= this.writeWaiting();
    return this.writing;
  }

  private async writeWaiting(): Promise<void> {
    try {
      for (let data = this.waiting; data; data = this.waiting) {
        this.waiting = null;
        if (data.sessionId !== this.inputs.sessionId) continue;
        try {
          await this.store.saveRecoveryData(data);
          this.logger.log('[Timer] Recovery data saved at', data.elapsedSeconds, 'seconds');
        } catch (error) {
          this.logger.error('[Timer] Failed to save recovery data:', error);
        }
      }
    } finally {
      this.writing = null;
    }
  }

  private restart(): void {
    this.elapsed = this.inputs.initialElapsedSeconds;
    this.extension = 0;
    this.timeUpFired = false;
    this.overtimeFired = false;
    this.overtime = false;
    this.lastSave = this.inputs.initialElapsedSeconds;
  }
}
