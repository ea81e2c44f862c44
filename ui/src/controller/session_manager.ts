import type { SessionMode } from '../scoring/types';
import { roundPercent } from '../scoring/weights';
import type { Clock, Logger } from '../ports';
import type { DistractionEvent, EndReason, SessionRecord, TimelineBlock, TimelineState, VictoryLevel } from './records';

export interface SessionConfig {
  mode: SessionMode;
  durationMinutes: number;
  intention?: string | null;
  whitelistedApps: readonly string[];
  whitelistedTabs: readonly string[];
}

export interface SessionStore {
  generateUuid(): Promise<string>;
  saveSession(session: SessionRecord): Promise<unknown>;
  clearRecoveryData(): Promise<unknown>;
}

const MINUTE_MS = 60_000;

export function victoryLevel(reason: string, actualMinutes: number, plannedMinutes: number): VictoryLevel {
  if (reason === 'pulled_away') return 'Missed';
  const ratio = plannedMinutes > 0 ? actualMinutes / plannedMinutes : actualMinutes > 0 ? Infinity : 0;
  if (ratio >= 1) return 'Legend';
  if (ratio >= 0.8) return 'Good';
  if (ratio >= 0.6) return 'Minimum';
  return 'Missed';
}

/** Longest run of consecutive "working"/"flow" minutes; any other block breaks it. */
export function longestStreak(blocks: readonly TimelineBlock[]): number {
  let run = 0;
  let best = 0;
  for (const block of blocks) {
    if (block.state === 'flow' || block.state === 'working') {
      run += block.end - block.start;
      best = Math.max(best, run);
    } else {
      run = 0;
    }
  }
  return best;
}

export function flowEfficiency(blocks: readonly TimelineBlock[], actualMinutes: number): number {
  if (actualMinutes <= 0) return 0;
  const flow = blocks.filter((b) => b.state === 'flow').reduce((sum, b) => sum + (b.end - b.start), 0);
  return roundPercent(flow, actualMinutes);
}

/** Builds, keeps and stores the one session record of the page. */
export class SessionManager {
  private record: SessionRecord | null = null;
  private id: string | null = null;
  private startTime: number | null = null;
  private active = false;
  private paused = false;
  private timeline: TimelineBlock[] = [];
  private distractions: DistractionEvent[] = [];
  private interventions: DistractionEvent[] = [];
  private timelineState: TimelineState = 'working';

  constructor(
    private readonly store: SessionStore,
    private readonly clock: Clock,
    private readonly logger: Logger,
  ) {}

  get currentSession(): SessionRecord | null {
    return this.record;
  }
  get sessionId(): string | null {
    return this.id;
  }
  get sessionStart(): number | null {
    return this.startTime;
  }
  get isActive(): boolean {
    return this.active;
  }
  get isPaused(): boolean {
    return this.paused;
  }
  get timelineBlocks(): readonly TimelineBlock[] {
    return this.timeline;
  }
  get distractionEvents(): readonly DistractionEvent[] {
    return this.distractions;
  }
  get interventionEvents(): readonly DistractionEvent[] {
    return this.interventions;
  }
  get currentTimelineState(): TimelineState {
    return this.timelineState;
  }

  async startSession(config: SessionConfig): Promise<string> {
    const id = await this.store.generateUuid();
    const now = this.clock.now();
    const record: SessionRecord = {
      sessionId: id,
      startedAt: new Date(now).toISOString(),
      endedAt: null,
      plannedDurationMinutes: config.durationMinutes,
      actualDurationMinutes: null,
      mode: config.mode,
      intention: config.intention ? config.intention : null,
      victoryLevel: null,
      flowEfficiency: null,
      longestStreakMinutes: 0,
      distractionAttempts: 0,
      interventionsUsed: 0,
      endReason: null,
      endSubReason: null,
      timelineBlocks: [{ start: 0, end: 0, state: 'working' }],
      distractionEvents: [],
      interventionEvents: [],
      whitelistedApps: config.whitelistedApps.map((appName) => ({ appName, purpose: null })),
      whitelistedTabs: config.whitelistedTabs.map((url) => ({ url, title: '', purpose: null })),
    };
    this.record = record;
    this.id = id;
    this.startTime = now;
    this.active = true;
    this.paused = false;
    this.timeline = [{ start: 0, end: 0, state: 'working' }];
    this.distractions = [];
    this.interventions = [];
    this.timelineState = 'working';
    await this.store.saveSession(record);
    this.logger.log('[SessionManager] Session started:', id);
    return id;
  }

  pauseSession(): void {
    this.paused = true;
    this.logger.log('[SessionManager] Session paused');
  }

  resumeSession(): void {
    this.paused = false;
    this.logger.log('[SessionManager] Session resumed');
  }

  addTimelineBlock(state: TimelineState): void {
    if (this.startTime === null || state === this.timelineState) return;
    const minute = this.getElapsedMinutes();
    const last = this.timeline[this.timeline.length - 1];
    if (last) last.end = minute;
    this.timeline.push({ start: minute, end: minute, state });
    this.timelineState = state;
    this.logger.log('[SessionManager] State changed to:', state);
  }

  setInFlowState(inFlow: boolean): void {
    this.addTimelineBlock(inFlow ? 'flow' : 'working');
  }

  recordDistraction(type: string): void {
    if (this.startTime === null) return;
    this.distractions.push({ timestamp: this.clock.now() - this.startTime, type });
    this.logger.log('[SessionManager] Distraction recorded:', type);
  }

  recordIntervention(type: string): void {
    if (this.startTime === null) return;
    this.interventions.push({ timestamp: this.clock.now() - this.startTime, type });
    this.logger.log('[SessionManager] Intervention recorded:', type);
  }

  getElapsedMinutes(): number {
    if (this.startTime === null) return 0;
    return Math.max(0, Math.floor((this.clock.now() - this.startTime) / MINUTE_MS));
  }

  getLongestStreak(): number {
    return longestStreak(this.timeline);
  }

  /**
   * Completes, stores and returns the record, or null without a session. A failing
   * save or snapshot clear rejects and leaves the session running.
   */
  async endSession(reason: EndReason, subReason?: string | null): Promise<SessionRecord | null> {
    // An already finished record is not ended again: a second end would overwrite its
    // outcome with a later end time.
    if (!this.record || this.startTime === null || !this.active) {
      this.logger.warn('[SessionManager] No active session to end');
      return null;
    }
    const actual = this.getElapsedMinutes();
    const blocks = this.timeline.map((b) => ({ ...b }));
    if (blocks.length > 0) blocks[blocks.length - 1].end = actual;
    const finished: SessionRecord = {
      ...this.record,
      endedAt: new Date(this.clock.now()).toISOString(),
      actualDurationMinutes: actual,
      victoryLevel: victoryLevel(reason, actual, this.record.plannedDurationMinutes),
      flowEfficiency: flowEfficiency(blocks, actual),
      longestStreakMinutes: longestStreak(blocks),
      distractionAttempts: this.distractions.length,
      interventionsUsed: this.interventions.length,
      endReason: reason,
      endSubReason: subReason ? subReason : null,
      timelineBlocks: blocks,
      distractionEvents: this.distractions.slice(),
      interventionEvents: this.interventions.slice(),
    };
    await this.store.saveSession(finished);
    await this.store.clearRecoveryData();
    this.record = finished;
    this.active = false;
    this.paused = false;
    this.logger.log('[SessionManager] Session ended:', {
      sessionId: finished.sessionId,
      duration: actual,
      victoryLevel: finished.victoryLevel,
      flowEfficiency: finished.flowEfficiency,
    });
    return finished;
  }
}
