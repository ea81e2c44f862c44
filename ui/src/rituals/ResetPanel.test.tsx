import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ResetPanel } from './ResetPanel';

function setup() {
  const calls: string[] = [];
  const props = {
    onRitualStarted: vi.fn((id: string) => calls.push(`started ${id}`)),
    onRitualFinished: vi.fn((report: unknown) => calls.push(`finished ${JSON.stringify(report)}`)),
    onClose: vi.fn(() => calls.push('close')),
  };
  render(<ResetPanel {...props} />);
  return { ...props, calls };
}

const seconds = (n: number) => act(() => vi.advanceTimersByTime(n * 1000));
const choose = (label: string) => fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${label}`) }));
const shownTime = () => screen.getByRole('progressbar', { name: 'Time remaining' }).textContent;

describe('ResetPanel', () => {
  beforeEach(() => vi.useFakeTimers({ now: new Date('2026-01-05T09:00:00Z') }));
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('offers the four rituals with their minutes, and "Cancel" closes without a report', () => {
    const s = setup();
    expect(screen.getByRole('heading', { name: 'Choose Your Reset' })).toBeTruthy();
    expect(screen.getByRole('button', { name: /^Walk Reset/ }).textContent).toContain('5 min');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(s.calls).toEqual(['close']);
  });

  it('counts a breath reset down from 2:00 and reports its full 120 seconds when it runs out', () => {
    const s = setup();
    choose('Breath Reset');
    expect(s.calls).toEqual(['started breath']);
    expect(shownTime()).toBe('2:00');
    seconds(1);
    expect(shownTime()).toBe('1:59');
    seconds(118);
    expect(shownTime()).toBe('0:01');
    expect(s.onRitualFinished).not.toHaveBeenCalled();
    seconds(1);
    expect(s.calls).toEqual([
      'started breath',
      `finished ${JSON.stringify({ ritualType: 'breath', plannedDuration: 120, actualDuration: 120, wasSkipped: false })}`,
      'close',
    ]);
    // Back at the choice, with nothing left running.
    expect(screen.getByRole('heading', { name: 'Choose Your Reset' })).toBeTruthy();
    seconds(300);
    expect(s.onRitualFinished).toHaveBeenCalledTimes(1);
  });

  it.each([
    { after: 45.4, report: { ritualType: 'walk', plannedDuration: 300, actualDuration: 45, wasSkipped: true } },
    { after: 20, report: { ritualType: 'walk', plannedDuration: 300, actualDuration: 20, wasSkipped: true } },
    { after: 0.6, report: null },
  ])('"Skip & Resume" after $after s reports $report and closes', ({ after, report }) => {
    const s = setup();
    choose('Walk Reset');
    act(() => vi.advanceTimersByTime(after * 1000));
    fireEvent.click(screen.getByRole('button', { name: 'Skip & Resume' }));
    expect(s.onRitualFinished.mock.calls).toEqual(report ? [[report]] : []);
    expect(s.onClose).toHaveBeenCalledTimes(1);
  });

  it('keeps time by the clock when the timer is late', () => {
    const s = setup();
    choose('Breath Reset');
    // A throttled timer: the clock moves, the interval fires once.
    vi.setSystemTime(Date.now() + 150_000);
    seconds(1);
    expect(s.onRitualFinished).toHaveBeenCalledWith(expect.objectContaining({ actualDuration: 151, wasSkipped: false }));
  });
});
