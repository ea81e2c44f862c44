import type { Clock, Logger } from '../ports';
import type { SessionMode } from './types';
import { roundWhole } from './weights';

export type Trend = 'rising' | 'falling' | 'stable';

export const DRAIN_PER_MINUTE: Readonly<Record<SessionMode, number>> = { Zen: 0.15, Flow: 0.25, Legend: 0.4 };
export const FLOW_DRAIN_FACTOR = 0.5;
export const FRICTION_THRESHOLD = 60;
export const FRICTION_REARM = 65;
export const FOCUS_SLIPPING_THRESHOLD = 50;
export const FOCUS_SLIPPING_REARM = 55;
export const FLOW_ENTRY = 70;
export const FLOW_EXIT = 60;
export const FLOW_ACHIEVEMENT_MINUTES = 12;
export const PASSIVE_RECOVERY_MS = 300_000;
export const PASSIVE_RECOVERY_ABOVE = 70;
export const RESET_BONUS_PER_MINUTE = 2;
export const HISTORY_LENGTH = 30;
export const TREND_WINDOW = 5;
export const TREND_THRESHOLD = 0.5;
export const DEFAULT_STARTING_BANDWIDTH = 75;

export interface BandwidthCallbacks {
  onFrictionTrigger?(): void;
  onFocusSlippingTrigger?(): void;
  onFlowAchieved?(): void;
  onFlowLost?(): void;
}

export interface BandwidthInputs {
  startingBandwidth: number;
  isActive: boolean;
  isPaused: boolean;
  mode: string;
}

export interface BandwidthView {
  current: number;
  trend: Trend;
  isInFlow: boolean;
  flowDurationMinutes: number;
  contextSwitches: number;
}

const clamp = (value: number) => Math.min(100, Math.max(0, value));
const mean = (values: number[]) => values.reduce((sum, v) => sum + v, 0) / values.length;

/**
 * The session's bandwidth score with drain, thresholds, passive recovery and flow
 * detection. Callbacks are queued during an update and run once it is complete, so a
 * callback that reads the engine sees the finished state.
 */
export class BandwidthEngine {
  private bandwidth: number;
  private trendValue: Trend = 'stable';
  private inFlow = false;
  private flowStart: number | null = null;
  private flowMinutes = 0;
  private switches = 0;
  private history: number[];
  private frictionFired = false;
  private focusSlippingFired = false;
  private flowAchievementFired = false;
  private recoveryMark: number;
  private inputs: BandwidthInputs = {
    startingBandwidth: DEFAULT_STARTING_BANDWIDTH,
    isActive: false,
    isPaused: false,
    mode: 'Flow',
  };
  private pending: Array<() => void> = [];
  private depth = 0;
  private listeners = new Set<() => void>();
  private cachedView: BandwidthView | null = null;

  constructor(
    private readonly clock: Clock,
    private readonly logger: Logger,
    private callbacks: BandwidthCallbacks = {},
  ) {
    this.bandwidth = this.inputs.startingBandwidth;
    this.history = [this.bandwidth];
    this.recoveryMark = clock.now();
  }

  setCallbacks(callbacks: BandwidthCallbacks): void {
    this.callbacks = callbacks;
  }

  /** Change listener for renderers; called after every update. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  get current(): number {
    return roundWhole(this.bandwidth);
  }
  /** The unrounded score, for tests and summaries. */
  get exact(): number {
    return this.bandwidth;
  }
  get trend(): Trend {
    return this.trendValue;
  }
  get isInFlow(): boolean {
    return this.inFlow;
  }
  get flowDurationMinutes(): number {
    return this.flowMinutes;
  }
  get contextSwitches(): number {
    return this.switches;
  }

  view(): BandwidthView {
    this.cachedView ??= {
      current: this.current,
      trend: this.trendValue,
      isInFlow: this.inFlow,
      flowDurationMinutes: this.flowMinutes,
      contextSwitches: this.switches,
    };
    return this.cachedView;
  }

  setInputs(next: Partial<BandwidthInputs>): void {
    const prev = this.inputs;
    const inputs = { ...prev, ...next };
    if (
      prev.startingBandwidth === inputs.startingBandwidth &&
      prev.isActive === inputs.isActive &&
      prev.isPaused === inputs.isPaused &&
      prev.mode === inputs.mode
    ) {
      return;
    }
    this.inputs = inputs;
    const changed =
      prev.startingBandwidth !== inputs.startingBandwidth ||
      prev.isActive !== inputs.isActive ||
      prev.isPaused !== inputs.isPaused;
    this.update(() => {
      if (changed && !inputs.isActive && !inputs.isPaused) {
        this.bandwidth = clamp(inputs.startingBandwidth);
      }
      if (inputs.isActive && !prev.isActive && this.bandwidth === inputs.startingBandwidth) {
        this.resetState();
      }
    });
  }

  resetEngine(): void {
    this.update(() => this.resetState());
  }

  /** One second of a running session. */
  tick(): void {
    if (!this.running) return;
    this.update(() => {
      const previous = this.bandwidth;
      const perMinute = DRAIN_PER_MINUTE[this.inputs.mode as SessionMode] ?? DRAIN_PER_MINUTE.Flow;
      const drain = (perMinute / 60) * (this.inFlow ? FLOW_DRAIN_FACTOR : 1);
      let value = clamp(previous - drain);
      this.history.push(value);
      if (this.history.length > HISTORY_LENGTH) this.history.shift();
      if (this.history.length >= 2 * TREND_WINDOW) {
        const recent = this.history.slice(-TREND_WINDOW);
        const before = this.history.slice(-2 * TREND_WINDOW, -TREND_WINDOW);
        const delta = mean(recent) - mean(before);
        this.trendValue = delta > TREND_THRESHOLD ? 'rising' : delta < -TREND_THRESHOLD ? 'falling' : 'stable';
      }
      if (value < FOCUS_SLIPPING_THRESHOLD && previous >= FOCUS_SLIPPING_THRESHOLD) {
        if (!this.focusSlippingFired) {
          this.focusSlippingFired = true;
          this.defer(() => this.callbacks.onFocusSlippingTrigger?.());
        }
      } else if (value < FRICTION_THRESHOLD && previous >= FRICTION_THRESHOLD) {
        if (!this.frictionFired) {
          this.frictionFired = true;
          this.defer(() => this.callbacks.onFrictionTrigger?.());
        }
      }
      if (value >= FRICTION_REARM) this.frictionFired = false;
      if (value >= FOCUS_SLIPPING_REARM) this.focusSlippingFired = false;
      const now = this.clock.now();
      if (now - this.recoveryMark >= PASSIVE_RECOVERY_MS && value > PASSIVE_RECOVERY_ABOVE) {
        value = Math.min(100, value + 1);
        this.recoveryMark = now;
      }
      this.bandwidth = value;
    });
  }

  /** The once-a-second flow-duration check; does nothing outside flow. */
  flowTick(): void {
    if (!this.running || !this.inFlow || this.flowStart === null) return;
    this.update(() => {
      this.flowMinutes = Math.floor((this.clock.now() - (this.flowStart ?? 0)) / 60_000);
      if (this.flowMinutes >= FLOW_ACHIEVEMENT_MINUTES && !this.flowAchievementFired) {
        this.flowAchievementFired = true;
        this.logger.log('[BandwidthEngine] Flow achievement unlocked!');
        this.defer(() => this.callbacks.onFlowAchieved?.());
      }
    });
  }

  applyTelemetryPenalty(points: number, label?: string): void {
    if (!(points < 0)) return;
    this.update(() => {
      const previous = this.bandwidth;
      this.bandwidth = Math.max(0, previous + points);
      this.switches += 1;
      this.logger.log(
        `[BandwidthEngine] Telemetry penalty: ${points} (${label ?? 'unknown'}) | ${roundWhole(previous)} → ${roundWhole(this.bandwidth)}`,
      );
    });
  }

  applyTelemetryBonus(points: number, label?: string): void {
    if (!(points > 0)) return;
    this.update(() => {
      const previous = this.bandwidth;
      this.bandwidth = Math.min(100, previous + points);
      this.logger.log(
        `[BandwidthEngine] Telemetry bonus: +${points} (${label ?? 'unknown'}) | ${roundWhole(previous)} → ${roundWhole(this.bandwidth)}`,
      );
    });
  }

  applyResetBonus(minutes: number): void {
    const points = minutes * RESET_BONUS_PER_MINUTE;
    this.update(() => {
      this.bandwidth = Math.min(100, this.bandwidth + points);
      this.logger.log(`[BandwidthEngine] Reset bonus applied: +${points} points`);
    });
  }

  restoreBandwidth(value: number): void {
    this.update(() => {
      this.bandwidth = clamp(value);
      this.logger.log(`[BandwidthEngine] Bandwidth restored to: ${value}`);
    });
  }

  private get running(): boolean {
    return this.inputs.isActive && !this.inputs.isPaused;
  }

  private resetState(): void {
    this.bandwidth = clamp(this.inputs.startingBandwidth);
    this.trendValue = 'stable';
    this.inFlow = false;
    this.flowStart = null;
    this.flowMinutes = 0;
    this.switches = 0;
    this.history = [this.bandwidth];
    this.frictionFired = false;
    this.focusSlippingFired = false;
    this.flowAchievementFired = false;
    this.recoveryMark = this.clock.now();
    this.logger.log('[BandwidthEngine] Engine reset');
  }

  private detectFlow(): void {
    if (!this.running) return;
    if (!this.inFlow && this.bandwidth >= FLOW_ENTRY && this.trendValue !== 'falling') {
      this.inFlow = true;
      this.flowStart = this.clock.now();
      this.logger.log('[BandwidthEngine] Entered flow state');
    } else if (this.inFlow && this.bandwidth < FLOW_EXIT) {
      this.inFlow = false;
      this.flowStart = null;
      this.flowMinutes = 0;
      this.flowAchievementFired = false;
      this.logger.log('[BandwidthEngine] Exited flow state');
      this.defer(() => this.callbacks.onFlowLost?.());
    }
  }

  private defer(callback: () => void): void {
    this.pending.push(callback);
  }

  private update(change: () => void): void {
    this.depth++;
    try {
      change();
      this.detectFlow();
    } finally {
      this.depth--;
    }
    if (this.depth > 0) return;
    this.cachedView = null;
    const pending = this.pending;
    this.pending = [];
    for (const callback of pending) callback();
    for (const listener of this.listeners) listener();
  }
}
