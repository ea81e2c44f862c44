import { describe, expect, it } from 'vitest';
import { FakeTime } from './fake_time';
import { startSecondTicker } from './second_ticker';

function ticker() {
  const time = new FakeTime();
  const calls: number[] = [];
  const stop = startSecondTicker((due) => calls.push(due), time, time);
  return { time, calls, stop };
}

describe('startSecondTicker', () => {
  it.each([
    // [what happens, expected dues]
    ['firings on time count one second each', (t: FakeTime) => t.advance(3000), [1, 1, 1]],
    ['a firing 4 s late makes up the 4 s, and the next is on time again', (t: FakeTime) => {
      t.advance(1000);
      t.stall(4000);
      t.advance(0);
      t.advance(1000);
    }, [1, 4, 1]],
    ['many slightly late firings add up to the wall clock', (t: FakeTime) => {
      for (let i = 0; i < 10; i++) {
        t.stall(1500);
        t.advance(0);
      }
    }, [1, 2, 1, 2, 1, 2, 1, 2, 1, 2]],
    ['a gap over a minute counts one second and starts anew', (t: FakeTime) => {
      t.advance(1000);
      t.stall(3_600_000);
      t.advance(0);
      t.advance(2000);
    }, [1, 1, 1, 1]],
    ['exactly a minute late is still made up', (t: FakeTime) => {
      t.stall(60_000);
      t.advance(0);
    }, [60]],
  ] as const)('%s', (_what, run, expected) => {
    const { time, calls } = ticker();
    run(time);
    expect(calls).toEqual(expected);
  });

  it('counts one second when the clock was set back, then counts from there', () => {
    const time = new FakeTime();
    const calls: number[] = [];
    let shift = 0;
    const clock = { now: () => time.now() + shift };
    startSecondTicker((due) => calls.push(due), clock, time);
    time.advance(5000);
    shift = -120_000;
    time.advance(3000);
    expect(calls).toEqual([1, 1, 1, 1, 1, 1, 1, 1]);
  });

  it('stops from outside or from its own callback, and stopping twice is harmless', () => {
    const { time, calls, stop } = ticker();
    time.advance(2000);
    stop();
    stop();
    time.advance(5000);
    expect(calls).toEqual([1, 1]);
    expect(time.pendingTimers).toBe(0);

    const own: number[] = [];
    const stopOwn: () => void = startSecondTicker((due) => {
      own.push(due);
      if (own.length === 2) stopOwn();
    }, time, time);
    time.advance(10_000);
    expect(own).toEqual([1, 1]);
  });
});
