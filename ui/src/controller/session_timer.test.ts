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

  it('saves a snapshot as soon as a session is adopted, then every 30 seconds, with the planned minutes without extensions', async () => {
    await settle();
    expect(snapshots.map((s) => s.elapsedSeconds)).toEqual([0]);
    timer.extendSession(5);
    run(29);
    await settle();
    expect(snapshots).toHaveLength(1);
    run(1);
    await settle();
    run(30);
    await settle();
    expect(snapshots.map((s) => s.elapsedSeconds)).toEqual([0, 30, 60]);
    expect(snapshots[1]).toEqual({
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
    await settle();
    run(10);
    timer.setInputs({ paused: true });
    await settle();
    expect(snapshots.map((s) => s.elapsedSeconds)).toEqual([0, 10]);
    timer.setInputs({ bandwidth: 70 });
    timer.setInputs({ bandwidth: 70 });
    await settle();
    expect(snapshots.map((s) => s.bandwidthAtPause)).toEqual([77, 77, 70]);
    fail = true;
    timer.setInputs({ paused: false });
    run(30);
    await Promise.resolve();
    expect(logger.has('[Timer] Failed to save recovery data:')).toBe(true);
    fail = false;
    run(30);
    await settle();
    expect(snapshots.map((s) => s.elapsedSeconds)).toEqual([0, 10, 10, 60]);
  });

  it('keeps one write with the store at a time and writes the newest snapshot next, never an older one after it', async () => {
    const answers: Array<() => void> = [];
    const written: string[] = [];
    const slow = new SessionTimer(
      {
        saveRecoveryData: vi.fn(
          (data: RecoveryData) =>
            new Promise((resolve) => {
              written.push(`${data.sessionId}@${data.elapsedSeconds}`);
              answers.push(() => resolve(null));
            }),
        ),
      },
      logger,
    );
    slow.setInputs({ ...base, plannedMinutes: 25 });
    // The clock catches up 90 s while the first snapshot is with the store: three marks.
    for (let i = 0; i < 90; i++) slow.tick();
    await settle();
    expect(written).toEqual(['s-1@0']);
    answers.shift()!();
    await settle();
    expect(written).toEqual(['s-1@0', 's-1@90']);
    // A snapshot waiting while its session gives way to another is dropped: the new
    // session's own first snapshot is the one written next.
    for (let i = 0; i < 30; i++) slow.tick();
    slow.setInputs({ sessionId: 's-2', initialElapsedSeconds: 0 });
    answers.shift()!();
    await settle();
    expect(written).toEqual(['s-1@0', 's-1@90', 's-2@0']);
  });

  it('restarts from the initial elapsed seconds when the session id changes', async () => {
    run(45);
    timer.extendSession(5);
    timer.setInputs({ sessionId: 's-2', initialElapsedSeconds: 1200, plannedMinutes: 25 });
    expect(timer.elapsedSeconds).toBe(1200);
    expect(timer.extensionMinutes).toBe(0);
    expect(timer.timeRemaining).toBe(300);
    await settle();
    // A resumed session is recoverable at once, from the elapsed seconds it resumed at.
    expect(snapshots.at(-1)).toMatchObject({ sessionId: 's-2', elapsedSeconds: 1200, plannedDurationMinutes: 25 });
    const before = snapshots.length;
    run(29);
    await settle();
    expect(snapshots).toHaveLength(before);
    run(1);
    await settle();
    expect(snapshots.at(-1)).toMatchObject({ sessionId: 's-2', elapsedSeconds: 1230, plannedDurationMinutes: 25 });
  });

  it('saves nothing without a session id', async () => {
    await settle();
    const before = snapshots.length;
    timer.setInputs({ sessionId: null });
    timer.setInputs({ paused: true });
    await timer.saveSnapshot();
    await settle();
    expect(snapshots).toHaveLength(before);
  });
});
