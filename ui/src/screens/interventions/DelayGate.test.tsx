import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOSED_DELAY_GATE, type DelayGateState } from '../../controller/controller_state';
import { GRID_BEAT_CLASS, useGridBeatRef } from '../hud/ambient_grid';
import { DelayGate } from './DelayGate';

const GATE: DelayGateState = {
  isOpen: true,
  triggerName: 'YouTube',
  triggerApp: 'YouTube',
  category: 'social_media',
  delaySeconds: 10,
  offenseNumber: 2,
  message: 'Second time. Is this worth it?',
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function open(gate: Partial<DelayGateState> = {}, bonusPoints = 3) {
  const onReturn = vi.fn();
  const onProceed = vi.fn();
  const ui = (g: DelayGateState, bonus = bonusPoints) => (
    <StrictMode>
      <DelayGate gate={g} bonusPoints={bonus} onReturn={onReturn} onProceed={onProceed} />
    </StrictMode>
  );
  const view = render(ui({ ...GATE, ...gate }));
  return { onReturn, onProceed, rerender: (g: Partial<DelayGateState>, bonus?: number) => view.rerender(ui({ ...GATE, ...g }, bonus)) };
}

const seconds = () => Number(screen.getByTestId('gate-seconds').textContent);
const scheme = () => screen.getByRole('dialog', { name: 'Delay Gate' }).getAttribute('data-scheme');
const tick = (n = 1) => act(() => vi.advanceTimersByTime(n * 1000));

describe('DelayGate', () => {
  it('shows what raised it, with the category as words', () => {
    open();
    const gate = screen.getByRole('dialog', { name: 'Delay Gate' });
    for (const text of ['Flow Mode Protection', '#2', 'Detected', 'social media', 'YouTube', 'Second time. Is this worth it?', 'seconds']) {
      expect(gate.textContent).toContain(text);
    }
    expect(screen.getByText('Or wait 10s to proceed — penalty already applied')).toBeTruthy();
  });

  it('counts down once a second, changing colour at 7 and at 3, and reports proceed once at the end', () => {
    const { onProceed } = open();
    const seen: Array<[number, string | null]> = [];
    seen.push([seconds(), scheme()]);
    for (let i = 0; i < 9; i++) {
      tick();
      seen.push([seconds(), scheme()]);
    }
    expect(seen).toEqual([
      [10, 'cyan'], [9, 'cyan'], [8, 'cyan'],
      [7, 'amber'], [6, 'amber'], [5, 'amber'], [4, 'amber'],
      [3, 'red'], [2, 'red'], [1, 'red'],
    ]);
    expect(onProceed).not.toHaveBeenCalled();
    expect(screen.getByText('Or wait 1s to proceed — penalty already applied')).toBeTruthy();

    tick();
    expect(onProceed).toHaveBeenCalledTimes(1);
    expect(seconds()).toBe(0);
    tick(10);
    expect(onProceed).toHaveBeenCalledTimes(1);
  });

  it('keeps to the clock when its firings come late, and proceeds once when a stall outlasts it', () => {
    const { onProceed } = open();
    tick();
    expect(seconds()).toBe(9);
    // The page gets no CPU for 4 s; the late firing counts them all.
    vi.setSystemTime(Date.now() + 4000);
    tick();
    expect(seconds()).toBe(4);
    vi.setSystemTime(Date.now() + 20_000);
    tick();
    expect(onProceed).toHaveBeenCalledTimes(1);
    expect(seconds()).toBe(0);
    tick(5);
    expect(onProceed).toHaveBeenCalledTimes(1);
  });

  it('draws the bar as the share of the delay still to wait, second by second where nothing beats', () => {
    const { rerender } = open({ delaySeconds: 20 });
    const bar = screen.getByTestId('gate-bar');
    expect(bar.style.transform).toBe('scaleX(1)');
    tick(5);
    expect(screen.getByTestId('gate-bar').style.transform).toBe('scaleX(0.75)');
    expect(screen.getByTestId('gate-bar')).toBe(bar);

    // A new delay starts a new count, and a new bar that starts full.
    rerender({ delaySeconds: 30, offenseNumber: 3, message: "You're slipping." });
    const next = screen.getByTestId('gate-bar');
    expect(next).not.toBe(bar);
    expect(next.style.transform).toBe('scaleX(1)');
  });

  describe("on the page's beat", () => {
    // The bar's beat, as a running session mounts it; jsdom has no Web Animations, so every
    // element reports one running animation, as the beat does in WebKit.
    function Beat() {
      return <span className={GRID_BEAT_CLASS} ref={useGridBeatRef()} />;
    }
    let beatView: ReturnType<typeof render>;
    beforeEach(() => {
      Object.assign(Element.prototype, { getAnimations: () => [{ playState: 'running' }] });
      beatView = render(<Beat />);
    });
    afterEach(() => {
      beatView.unmount();
      delete (Element.prototype as { getAnimations?: unknown }).getAnimations;
    });
    const beat = () =>
      act(() => {
        beatView.container.querySelector(`.${GRID_BEAT_CLASS}`)!.dispatchEvent(new Event('animationiteration'));
      });
    const barShare = () => screen.getByTestId('gate-bar').style.transform;

    it('empties the bar in 200 ms steps between the seconds, each second showing its own share', () => {
      open({ delaySeconds: 10 });
      const shares: string[] = [];
      for (let i = 0; i < 10; i++) {
        act(() => vi.advanceTimersByTime(200));
        beat();
        shares.push(`${seconds()} ${barShare()}`);
      }
      expect(shares).toEqual([
        '10 scaleX(0.98)', '10 scaleX(0.96)', '10 scaleX(0.94)', '10 scaleX(0.92)',
        '9 scaleX(0.9)', '9 scaleX(0.88)', '9 scaleX(0.86)', '9 scaleX(0.84)', '9 scaleX(0.82)',
        '8 scaleX(0.8)',
      ]);
    });

    it('holds the bar at its last step when the next second comes late, and catches up on the next beat after a pause', () => {
      open({ delaySeconds: 10 });
      // The firing of the next second is late: the bar does not run on towards it.
      vi.setSystemTime(Date.now() + 1500);
      beat();
      expect(barShare()).toBe('scaleX(0.92)');
      // The window was hidden and the beat paused for four seconds: the first beat after it
      // draws where the count stands.
      tick(4);
      act(() => vi.advanceTimersByTime(400));
      beat();
      expect([seconds(), barShare()]).toEqual([5, 'scaleX(0.46)']);
    });
  });

  it('starts the count again when the delay changes while open, dropping the half-run second', () => {
    const { rerender, onProceed } = open();
    tick(3);
    act(() => vi.advanceTimersByTime(500));
    rerender({ delaySeconds: 20, offenseNumber: 3, message: "You're slipping." });
    expect(seconds()).toBe(20);
    act(() => vi.advanceTimersByTime(600));
    expect(seconds()).toBe(20);
    act(() => vi.advanceTimersByTime(400));
    expect(seconds()).toBe(19);
    expect(onProceed).not.toHaveBeenCalled();
  });

  it('keeps counting when a new event brings new texts but the same delay', () => {
    const { rerender } = open({ delaySeconds: 30, offenseNumber: 4, message: "Don't let yourself down." });
    tick(4);
    rerender({ delaySeconds: 30, offenseNumber: 5, triggerName: 'Reddit', message: "Don't let yourself down." });
    expect(seconds()).toBe(26);
    expect(screen.getByText('#5')).toBeTruthy();
    expect(screen.getByText('Reddit')).toBeTruthy();
  });

  it('starts from the full delay again when it reopens after closing', () => {
    const { rerender } = open();
    tick(6);
    rerender(CLOSED_DELAY_GATE);
    expect(screen.queryByRole('dialog')).toBeNull();
    tick(3);
    rerender({ delaySeconds: 10 });
    expect(seconds()).toBe(10);
  });

  it('notes the bonus the return actually earns', () => {
    const { rerender } = open({}, 3);
    expect(screen.getByText('(+3 bonus)')).toBeTruthy();
    expect(screen.queryByText('(+2 bonus)')).toBeNull();
    rerender({}, 2.3);
    expect(screen.getByText('(+2.3 bonus)')).toBeTruthy();
  });

  it('reports the return to work and nothing else', () => {
    const { onReturn, onProceed } = open();
    fireEvent.click(screen.getByRole('button', { name: 'Return to Work' }));
    expect(onReturn).toHaveBeenCalledTimes(1);
    expect(onProceed).not.toHaveBeenCalled();
    expect(screen.getAllByRole('button')).toHaveLength(1);
  });
});

describe('DelayGate for the keyboard and a screen reader', () => {
  it('is a modal dialog that puts the focus on "Return to Work" and keeps Tab inside', () => {
    open();
    const gate = screen.getByRole('dialog', { name: 'Delay Gate' });
    const back = screen.getByRole('button', { name: 'Return to Work' });
    expect(gate.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(back);
    fireEvent.keyDown(back, { key: 'Tab' });
    expect(document.activeElement).toBe(back);
  });

  it('announces its title and the seconds left once per change of colour, not every second', () => {
    open();
    const spoken: string[] = [];
    const region = screen.getByRole('status');
    expect(region.getAttribute('aria-live')).toBe('polite');
    for (let i = 0; i < 9; i++) {
      const text = region.textContent ?? '';
      if (spoken.at(-1) !== text) spoken.push(text);
      tick();
    }
    expect(spoken).toEqual(['Delay Gate: 10 seconds left', 'Delay Gate: 7 seconds left', 'Delay Gate: 3 seconds left']);
  });

  it('announces a restarted count again', () => {
    const { rerender } = open();
    tick(3);
    expect(screen.getByRole('status').textContent).toBe('Delay Gate: 7 seconds left');
    act(() => rerender({ delaySeconds: 30, offenseNumber: 4 }));
    expect(screen.getByRole('status').textContent).toBe('Delay Gate: 30 seconds left');
  });
});
