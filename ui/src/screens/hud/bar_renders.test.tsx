import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { GRID_BEAT_CLASS } from './ambient_grid';
import { HeadsUpBar, type HeadsUpBarProps } from './HeadsUpBar';

// Each drawing of the bar's body works out its look once: counting those counts the bar's renders.
const looks = vi.hoisted(() => ({ count: 0 }));
vi.mock('./hud_rules', async (importOriginal) => {
  const real = await importOriginal<typeof import('./hud_rules')>();
  return {
    ...real,
    barLook: (input: Parameters<typeof real.barLook>[0]) => {
      looks.count++;
      return real.barLook(input);
    },
  };
});

const noop = () => {};
const props: HeadsUpBarProps = {
  barMode: 'session',
  sessionMode: 'Flow',
  bandwidth: 72,
  elapsedSeconds: 65,
  remainingSeconds: 24 * 60 - 5,
  inFlow: false,
  streakCount: 3,
  streakAtRisk: false,
  onStartSession: noop,
  onPause: noop,
  onResume: noop,
  onStop: noop,
  onParkingLot: noop,
  onCalibrate: noop,
  onStartDrag: noop,
};

describe('HeadsUpBar renders', () => {
  beforeEach(() => {
    // jsdom has no Web Animations: the beat reports a running animation, as in a shown window.
    Object.assign(Element.prototype, { getAnimations: () => [{ playState: 'running' }] });
  });
  afterEach(() => {
    cleanup();
    delete (Element.prototype as { getAnimations?: unknown }).getAnimations;
  });

  it('draws a running second once, in the tick that shows it, and not while it is held', () => {
    const { container, rerender } = render(<HeadsUpBar {...props} />);
    const beat = container.querySelector(`.${GRID_BEAT_CLASS}`)!;
    looks.count = 0;

    rerender(<HeadsUpBar {...props} elapsedSeconds={66} remainingSeconds={24 * 60 - 6} />);
    expect(looks.count).toBe(0);
    expect(screen.getByText('1:05 / 25:00')).toBeTruthy();

    act(() => {
      beat.dispatchEvent(new Event('animationiteration'));
    });
    expect(looks.count).toBe(1);
    expect(screen.getByText('1:06 / 25:00')).toBeTruthy();

    // Ticks with nothing new to show draw nothing.
    act(() => {
      beat.dispatchEvent(new Event('animationiteration'));
    });
    rerender(<HeadsUpBar {...props} elapsedSeconds={66} remainingSeconds={24 * 60 - 6} />);
    expect(looks.count).toBe(1);
  });

  it('draws at once what is not held for the tick', () => {
    const { rerender } = render(<HeadsUpBar {...props} />);
    looks.count = 0;
    rerender(<HeadsUpBar {...props} barMode="paused" />);
    expect(looks.count).toBe(1);
    expect(screen.getByRole('button', { name: 'Resume Session' })).toBeTruthy();
  });
});
