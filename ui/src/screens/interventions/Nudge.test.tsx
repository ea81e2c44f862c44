import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NudgeType } from '../../controller/controller_state';
import type { SessionMode } from '../../scoring/types';
import { Nudge } from './Nudge';

const SLIPPING = "Don't let yourself be distracted. Let's keep focus!";

const TEXTS: Array<[NudgeType, SessionMode, string, string, string]> = [
  ['friction', 'Zen', 'Friction Detected', 'Take a moment to breathe. Reset your focus. You are in control of your emotions.', 'Take a Break'],
  ['friction', 'Flow', 'Friction Detected', 'Pause and reset your focus. Multiple context switches can pull you out of flow state.', 'Reset Focus'],
  ['friction', 'Legend', 'FRICTION DETECTED', "Stop now and reset. Multiple distractions detected. You're losing cognitive bandwidth.", 'RESET NOW'],
  ['focus-slipping', 'Zen', 'Focus Slipping', SLIPPING, 'Pause & Reflect'],
  ['focus-slipping', 'Flow', 'Focus Slipping', SLIPPING, 'Assess & Reset'],
  ['focus-slipping', 'Legend', 'FOCUS SLIPPING', SLIPPING, 'STOP SESSION'],
];

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function show(type: NudgeType, mode: SessionMode) {
  const onDismiss = vi.fn();
  const onAction = vi.fn();
  const view = render(<Nudge type={type} mode={mode} onDismiss={onDismiss} onAction={onAction} />);
  return { onDismiss, onAction, view };
}

describe('Nudge', () => {
  it.each(TEXTS)('%s in %s reads "%s"', (type, mode, title, message, action) => {
    const { onAction, onDismiss } = show(type, mode);
    const dialog = screen.getByRole('alertdialog', { name: title });
    expect(dialog.textContent).toContain(message);
    fireEvent.click(screen.getByRole('button', { name: action }));
    expect(onAction).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('dismisses itself after ten seconds, not before', () => {
    const { onDismiss } = show('friction', 'Zen');
    act(() => vi.advanceTimersByTime(9_999));
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onDismiss).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(30_000));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('restarts its ten seconds when the type changes, but not when the parent only re-renders', () => {
    const { onDismiss, onAction, view } = show('friction', 'Flow');
    act(() => vi.advanceTimersByTime(6_000));
    // A new callback identity must not push the deadline back.
    const laterDismiss = vi.fn();
    view.rerender(<Nudge type="friction" mode="Flow" onDismiss={laterDismiss} onAction={onAction} />);
    act(() => vi.advanceTimersByTime(4_000));
    expect(laterDismiss).toHaveBeenCalledTimes(1);
    expect(onDismiss).not.toHaveBeenCalled();

    const oldBar = screen.getByTestId('nudge-lifetime');
    view.rerender(<Nudge type="focus-slipping" mode="Flow" onDismiss={laterDismiss} onAction={onAction} />);
    // The shrinking bar is drawn anew so that it runs in step with the restarted timer.
    expect(oldBar.isConnected).toBe(false);
    act(() => vi.advanceTimersByTime(9_000));
    expect(laterDismiss).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(1_000));
    expect(laterDismiss).toHaveBeenCalledTimes(2);
  });

  it('leaves no timer behind when it is taken down early', () => {
    const { onDismiss, view } = show('friction', 'Legend');
    view.unmount();
    act(() => vi.advanceTimersByTime(20_000));
    expect(onDismiss).not.toHaveBeenCalled();
  });

  it('has a close icon in Flow mode only, and it dismisses', () => {
    const { onDismiss } = show('friction', 'Flow');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
    cleanup();
    show('friction', 'Zen');
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
  });
});
