import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { RecoveryData } from './records';
import { SessionTimer } from './session_timer';
import { RecordingLogger } from '../ports/fake_time';

let logger: RecordingLogger;
let snapshots: RecoveryData[];
let fail: boolean;
let timer: SessionTimer;
let fired: string[];

const base = {
  active: true,
  paused: false,
  plannedMinutes: 1,
  sessionId: 's-1',
  sessionStart: '2026-01-05T09:00:00.000Z',
  mode: 'Legend' as const,
  intention: 'Write',
  bandwidth: 77,
  whitelistedApps: ['Code'],
  whitelistedDomains: ['github.com'],
  initialElapsedSeconds: 0,
};

// Lets a write that waited for the one before it reach the store.
async function settle() {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

function run(seconds: number) {
  for (let i = 0; i < seconds; i++) timer.tick();
}

beforeEach(() => {
  logger = new RecordingLogger();
  // Each timer writes into its own list: a write still waiting when a test ends lands there.
  const written: RecoveryData[] = [];
  snapshots = written;
  fail = false;
  fired = [];
  timer = new SessionTimer(
    {
      saveRecoveryData: vi.fn(async (data: RecoveryData) => {
        if (fail) throw 'Failed to save recovery data: locked';
        written.push(data);
        return null;
      }),
    },
    logger,
    { onTimeUp: () => fired.push(`up@${timer.elapsedSeconds}`), onOvertime: () => fired.push(`over@${timer.elapsedSeconds}`) },
  );
  timer.setInputs(base);
});

describe('SessionTimer', () => {
  it('fires time-up once, re-arms it with an extension and reports overtime 300 s after the end', () => {
    run(59);
    expect(timer.timeRemaining).toBe(1);
    run(1);
    expect(fired).toEqual(['up@60']);
    run(100);
    expect(fired).toEqual(['up@60']);
    timer.extendSession(5);
    expect(logger.lines).toContain('[Session] Extended by 5 minutes (total extensions: 5 min)');
    expect(timer.timeRemaining).toBe(360 - 160);
    run(200);
    expect(fired).toEqual(['up@60', 'up@360']);
    run(299);
    expect(timer.isOvertime).toBe(false);
    run(1);
    expect(fired).toEqual(['up@60', 'up@360', 'over@660']);
    expect(timer.isOvertime).toBe(true);
    expect(timer.overtimeSeconds).toBe(300);
    run(600);
    expect(fired).toHaveLength(3);
  });

  it('counts only while active and not paused', () => {
    timer.setInputs({ paused: true });
    run(10);
    timer.setInputs({ paused: false, active: false });
    run(10);
    expect(timer.elapsedSeconds).toBe(0);
  });

  it('saves a snapshot every 30 seconds, with the planned minutes without extensions', async () => {
    timer.extendSession(5);
    run(29);
    expect(snapshots).toHaveLength(0);
    run(1);
    run(30);
    await Promise.resolve();
    expect(snapshots.map((s) => s.elapsedSeconds)).toEqual([30, 60]);
    expect(snapshots[0]).toEqual({
      sessionId: 's-1',
      startedAt: '2026-01-05T09:00:00.000Z',
      plannedDurationMinutes: 1,
      mode: 'Legend',
      intention: 'Write',
      elapsedSeconds: 30,
      bandwidthAtPause: 77,
      whitelistedApps: ['Code'],
      whitelistedTabs: ['github.com'],
    });
    expect(logger.lines).toContain('[Timer] Recovery data saved at 30 seconds');
  });

  it('saves at every pause and when the bandwidth changes during it; failures are retried later', async () => {
    run(10);
    timer.setInputs({ paused: true });
    await Promise.resolve();
    expect(snapshots.map((s) => s.elapsedSeconds)).toEqual([10]);
    timer.setInputs({ bandwidth: 70 });
    timer.setInputs({ bandwidth: 70 });
    await Promise.resolve();
    expect(snapshots.map((s) => s.bandwidthAtPause)).toEqual([77, 70]);
    fail = true;
    timer.setInputs({ paused: false });
    run(30);
    await Promise.resolve();
    expect(logger.has('[Timer] Failed to save recovery data:')).toBe(true);
    fail = false;
    run(30);
    await Promise.resolve();
    expect(snapshots.map((s) => s.elapsedSeconds)).toEqual([10, 10, 60]);
  });

  it('keeps one write with the store at a time and writes the newest snapshot next, never an older one after it', async () => {
    const answers: Array<() => void> = [];
    const written: number[] = [];
    const slow = new SessionTimer(
      {
        saveRecoveryData: vi.fn(
          (data: RecoveryData) =>
            new Promise((resolve) => {
              written.push(data.elapsedSeconds);
              answers.push(() => resolve(null));
            }),
        ),
      },
      logger,
    );
    slow.setInputs({ ...base, plannedMinutes: 25 });
    // The clock catches up 90 s at once: three marks.
    for (let i = 0; i < 90; i++) slow.tick();
    await settle();
    expect(written).toEqual([30]);
    answers.shift()!();
    await settle();
    expect(written).toEqual([30, 90]);
    // A snapshot waiting while its session gives way to another is dropped.
    for (let i = 0; i < 30; i++) slow.tick();
    slow.setInputs({ sessionId: 's-2', initialElapsedSeconds: 0 });
    answers.shift()!();
    await settle();
    expect(written).toEqual([30, 90]);
  });

  it('restarts from the initial elapsed seconds when the session id changes', async () => {
    run(45);
    timer.extendSession(5);
    timer.setInputs({ sessionId: 's-2', initialElapsedSeconds: 1200, plannedMinutes: 25 });
    expect(timer.elapsedSeconds).toBe(1200);
    expect(timer.extensionMinutes).toBe(0);
    expect(timer.timeRemaining).toBe(300);
    const before = snapshots.length;
    run(29);
    expect(snapshots).toHaveLength(before);
    run(1);
    await Promise.resolve();
    expect(snapshots.at(-1)).toMatchObject({ sessionId: 's-2', elapsedSeconds: 1230, plannedDurationMinutes: 25 });
  });

  it('saves nothing without a session id', async () => {
    timer.setInputs({ sessionId: null });
    timer.setInputs({ paused: true });
    await timer.saveSnapshot();
    expect(snapshots).toHaveLength(0);
  });
});
