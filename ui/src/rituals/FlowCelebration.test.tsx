import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CELEBRATION_SELF_DISMISS_MS, FlowCelebration } from './FlowCelebration';

describe('FlowCelebration', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it.each([
    ['Zen', 'Beautiful Work', 'honor this flow state'],
    ['Flow', 'Flow State Achieved', 'Keep going.'],
    ['Legend', 'PEAK PERFORMANCE', 'Finish strong.'],
  ])('%s: "%s"', (mode, title, ending) => {
    render(<FlowCelebration mode={mode} onDismiss={() => {}} />);
    const card = screen.getByRole('status', { name: title });
    expect(card.textContent).toContain(ending);
    expect(card.textContent).toContain('+5 minutes added');
  });

  it('closes on its cross at once, and by itself after five minutes', () => {
    const onDismiss = vi.fn();
    render(<FlowCelebration mode="Flow" onDismiss={onDismiss} />);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(CELEBRATION_SELF_DISMISS_MS - 1));
    expect(onDismiss).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(1));
    expect(onDismiss).toHaveBeenCalledTimes(2);
  });
});
