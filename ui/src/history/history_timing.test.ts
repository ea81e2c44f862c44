import { afterEach, describe, expect, it, vi } from 'vitest';
import { markOpen, measureReady, READY_MEASURE, whenDrawn } from './history_timing';

afterEach(() => {
  performance.clearMarks();
  performance.clearMeasures();
});

describe('whenDrawn', () => {
  it.each([1, 3, 5])('is ready once, when the last of %i charts has drawn', (expected) => {
    const ready = vi.fn();
    const drew = whenDrawn(expected, ready);
    for (let i = 1; i < expected; i++) drew();
    expect(ready).not.toHaveBeenCalled();
    drew();
    expect(ready).toHaveBeenCalledTimes(1);
    // A chart drawn again (a new size) is not a second readiness.
    drew();
    expect(ready).toHaveBeenCalledTimes(1);
  });
});

describe('history:ready', () => {
  it('runs from the panel opening to the moment it is measured', () => {
    markOpen();
    measureReady();
    const [ready] = performance.getEntriesByName(READY_MEASURE, 'measure');
    const [open] = performance.getEntriesByName('history:open', 'mark');
    expect(ready.startTime).toBe(open.startTime);
    expect(ready.duration).toBeGreaterThanOrEqual(0);
  });

  it('is not measured without an opening to start from, and does not throw', () => {
    expect(() => measureReady()).not.toThrow();
    expect(performance.getEntriesByName(READY_MEASURE, 'measure')).toHaveLength(0);
  });
});

