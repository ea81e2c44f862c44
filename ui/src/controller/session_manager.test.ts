import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EndReason, SessionRecord } from './records';
import { flowEfficiency, SessionManager, type SessionStore } from './session_manager';
import { FakeTime, RecordingLogger } from '../ports/fake_time';

const MIN = 60_000;
let time: FakeTime;
let logger: RecordingLogger;
let saved: SessionRecord[];
let store: SessionStore & { clearRecoveryData: ReturnType<typeof vi.fn> };
let manager: SessionManager;

beforeEach(() => {
  time = new FakeTime(Date.UTC(2026, 0, 5, 9, 0, 0, 123));
  logger = new RecordingLogger();
  saved = [];
  store = {
    generateUuid: async () => '0b7c1f7e-3a52-4b8e-9c1d-2f4a6b8c0d1e',
    saveSession: async (s: SessionRecord) => {
      saved.push(structuredClone(s));
      return null;
    },
    clearRecoveryData: vi.fn(async () => null),
  };
  manager = new SessionManager(store, time, logger);
});

const start = (durationMinutes = 40) =>
  manager.startSession({ mode: 'Flow', durationMinutes, intention: '', whitelistedApps: ['Code'], whitelistedTabs: ['github.com'] });

describe('SessionManager', () => {
  it('builds and saves the starting record', async () => {
    const id = await start();
    expect(id).toBe('0b7c1f7e-3a52-4b8e-9c1d-2f4a6b8c0d1e');
    expect(saved[0]).toEqual({
      sessionId: id,
      startedAt: '2026-01-05T09:00:00.123Z',
      endedAt: null,
      plannedDurationMinutes: 40,
      actualDurationMinutes: null,
      mode: 'Flow',
      intention: null,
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
      whitelistedApps: [{ appName: 'Code', purpose: null }],
      whitelistedTabs: [{ url: 'github.com', title: '', purpose: null }],
    });
    expect(logger.lines).toContain(`[SessionManager] Session started: ${id}`);
  });

  it.each([
    [40, 32, 'mission_complete', 'Good'],
    [40, 31, 'mission_complete', 'Minimum'],
    [40, 23, 'stopping_early', 'Missed'],
    [40, 24, 'stopping_early', 'Minimum'],
    [40, 40, 'stopping_early', 'Legend'],
    [40, 55, 'pulled_away', 'Missed'],
  ])('planned %s, ended after %s minutes (%s) is %s', async (planned, minutes, reason, level) => {
    await start(planned);
    time.advance(minutes * MIN + 59_000);
    const record = await manager.endSession(reason as EndReason, null);
    expect(record?.actualDurationMinutes).toBe(minutes);
    expect(record?.victoryLevel).toBe(level);
  });

  it('gives flow efficiency 0 and Missed after 0 whole minutes', async () => {
    await start();
    time.advance(59_000);
    const record = await manager.endSession('mission_complete');
    expect(record).toMatchObject({ actualDurationMinutes: 0, flowEfficiency: 0, victoryLevel: 'Missed', endSubReason: null });
  });

  it('keeps one block per state change, measures flow efficiency and the longest streak', async () => {
    await start(60);
    time.advance(5 * MIN);
    manager.addTimelineBlock('distracted');
    manager.addTimelineBlock('distracted'); // same state: ignored
    manager.recordDistraction('social media');
    time.advance(2 * MIN);
    manager.addTimelineBlock('working');
    time.advance(10 * MIN);
    manager.setInFlowState(true);
    time.advance(15 * MIN);
    manager.setInFlowState(false);
    time.advance(3 * MIN);
    manager.addTimelineBlock('reset');
    manager.recordIntervention('reset-breath');
    time.advance(5 * MIN);
    manager.addTimelineBlock('working');
    time.advance(10 * MIN + 30_000);
    const record = await manager.endSession('mission_complete', 'Done');
    expect(record?.timelineBlocks).toEqual([
      { start: 0, end: 5, state: 'working' },
      { start: 5, end: 7, state: 'distracted' },
      { start: 7, end: 17, state: 'working' },
      { start: 17, end: 32, state: 'flow' },
      { start: 32, end: 35, state: 'working' },
      { start: 35, end: 40, state: 'reset' },
      { start: 40, end: 50, state: 'working' },
    ]);
    expect(record).toMatchObject({
      actualDurationMinutes: 50,
      flowEfficiency: 30,
      longestStreakMinutes: 28,
      distractionAttempts: 1,
      interventionsUsed: 1,
      distractionEvents: [{ timestamp: 5 * MIN, type: 'social media' }],
      interventionEvents: [{ timestamp: 35 * MIN, type: 'reset-breath' }],
      endReason: 'mission_complete',
      endSubReason: 'Done',
      endedAt: '2026-01-05T09:50:30.123Z',
    });
    expect(store.clearRecoveryData).toHaveBeenCalledTimes(1);
    expect(saved).toHaveLength(2);
  });

  it('returns null without a session, and does not end a finished session twice', async () => {
    expect(await manager.endSession('mission_complete')).toBeNull();
    expect(logger.lines).toContain('[SessionManager] No active session to end');
    await start();
    time.advance(10 * MIN);
    const first = await manager.endSession('mission_complete');
    time.advance(10 * MIN);
    expect(await manager.endSession('mission_complete')).toBeNull();
    expect(manager.currentSession).toEqual(first);
    expect(saved).toHaveLength(2);
  });

  it('lets a failed save reject and keeps the session active', async () => {
    await start();
    store.saveSession = async () => Promise.reject('Failed to save session: disk I/O error');
    await expect(manager.endSession('mission_complete')).rejects.toBe('Failed to save session: disk I/O error');
    expect(manager.isActive).toBe(true);
  });
});

describe('flowEfficiency', () => {
  // Shares whose exact percentage ends in .5 but sits just below it in binary.
  it.each([
    [23, 40, 58],
    [29, 200, 15],
    [46, 80, 58],
    [1, 3, 33],
    [2, 3, 67],
    [40, 40, 100],
    [0, 40, 0],
  ])('%i flow minutes of %i read %i%%', (flow, actual, expected) => {
    const blocks = [
      { state: 'flow' as const, start: 0, end: flow },
      { state: 'working' as const, start: flow, end: actual },
    ];
    expect(flowEfficiency(blocks, actual)).toBe(expected);
  });
});
