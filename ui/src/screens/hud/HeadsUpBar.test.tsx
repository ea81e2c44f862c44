import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BarMode } from '../../controller/controller_state';
import { bandwidthColour, modeColours, NO_SCORE_COLOUR, palette } from '../../theme/tokens';
import { GRID_BEAT_CLASS } from './ambient_grid';
import { HeadsUpBar, type HeadsUpBarProps } from './HeadsUpBar';
import { LoadingPill } from './LoadingPill';

// jsdom hands colours back as rgb(); run the expected value through the same parser.
function css(colour: string): string {
  const probe = document.createElement('span');
  probe.style.color = colour;
  return probe.style.color;
}

function renderBar(overrides: Partial<HeadsUpBarProps> = {}, wrap: (bar: ReactElement) => ReactElement = (bar) => bar) {
  const props: HeadsUpBarProps = {
    barMode: 'session',
    sessionMode: 'Flow',
    bandwidth: 72,
    elapsedSeconds: 5,
    remainingSeconds: 25 * 60,
    inFlow: false,
    streakCount: 3,
    streakAtRisk: false,
    onStartSession: vi.fn(),
    onPause: vi.fn(),
    onResume: vi.fn(),
    onStop: vi.fn(),
    onParkingLot: vi.fn(),
    onCalibrate: vi.fn(),
    onStartDrag: vi.fn(),
    ...overrides,
  };
  const result = render(wrap(<HeadsUpBar {...props} />));
  const bar = screen.getByRole('toolbar', { name: 'Quorvin' });
  const controls = () => within(bar).getAllByRole('button').map((button) => button.getAttribute('aria-label'));
  return { ...result, props, bar, controls };
}

afterEach(() => {
  cleanup();
});

describe('HeadsUpBar controls', () => {
  it.each<[BarMode, string[]]>([
    ['idle', ['Parking Lot', 'Start Session']],
    ['not-calibrated', ['Parking Lot', 'Calibrate Today']],
    ['session', ['Parking Lot', 'Pause & Reset', 'Stop Session']],
    ['paused', ['Parking Lot', 'Resume Session', 'Stop Session']],
  ])('in %s shows %j in that order', (barMode, names) => {
    const { controls } = renderBar({ barMode });
    expect(controls()).toEqual(names);
    for (const name of names) expect(screen.getByRole('button', { name }).getAttribute('title')).toBe(name);
  });

  it.each<[BarMode, string, keyof HeadsUpBarProps]>([
    ['idle', 'Start Session', 'onStartSession'],
    ['not-calibrated', 'Calibrate Today', 'onCalibrate'],
    ['session', 'Pause & Reset', 'onPause'],
    ['session', 'Stop Session', 'onStop'],
    ['paused', 'Resume Session', 'onResume'],
    ['paused', 'Stop Session', 'onStop'],
    ['paused', 'Parking Lot', 'onParkingLot'],
  ])('in %s, %s calls %s and nothing else', (barMode, name, callback) => {
    const { props } = renderBar({ barMode });
    fireEvent.click(screen.getByRole('button', { name }));
    const called = Object.entries(props)
      .filter(([, value]) => vi.isMockFunction(value) && value.mock.calls.length > 0)
      .map(([key]) => key);
    expect(called).toEqual([callback]);
  });

  it('keeps a control press and click from reaching what holds the bar', () => {
    const onOuterClick = vi.fn();
    const onOuterMouseDown = vi.fn();
    const { props } = renderBar({ barMode: 'session', sessionMode: 'Flow' }, (bar) => (
      <div onClick={onOuterClick} onMouseDown={onOuterMouseDown}>
        {bar}
      </div>
    ));
    const stop = screen.getByRole('button', { name: 'Stop Session' });
    fireEvent.mouseDown(stop, { button: 0 });
    fireEvent.click(stop);
    expect(props.onStop).toHaveBeenCalledTimes(1);
    expect(onOuterMouseDown).not.toHaveBeenCalled();
    expect(onOuterClick).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Flow'));
    expect(onOuterClick).toHaveBeenCalledTimes(1);
  });

  it('pulses the calibrate control', () => {
    renderBar({ barMode: 'not-calibrated' });
    expect(screen.getByRole('button', { name: 'Calibrate Today' }).className).toContain('hud-pulse');
  });
});

describe('HeadsUpBar texts', () => {
  it('shows "—" in grey and no dots before calibration', () => {
    renderBar({ barMode: 'not-calibrated', bandwidth: 100 });
    const score = screen.getByRole('img', { name: 'Bandwidth not calibrated' });
    expect(score.textContent).toBe('—');
    expect(score.style.color).toBe(css(NO_SCORE_COLOUR));
    expect(screen.queryAllByTestId('hud.particle')).toHaveLength(0);
    expect(screen.getByText('Not Calibrated')).toBeTruthy();
    expect(screen.getByText('Calibrate today')).toBeTruthy();
    expect(screen.queryByText(/\//)).toBeNull();
  });

  it('shows the number in the bandwidth colour with six dots while running', () => {
    renderBar({ barMode: 'session', bandwidth: 45, sessionMode: 'Legend' });
    const score = screen.getByRole('img', { name: 'Bandwidth 45' });
    expect(score.textContent).toBe('45');
    expect(score.style.color).toBe(css(bandwidthColour(45)));
    const dots = screen.getAllByTestId('hud.particle');
    expect(dots).toHaveLength(6);
    // Dot i twinkles with period 2 + 0.2·i s, starting 0.15·i s late (to the nearest 200 ms tick),
    // in the particle colour, on the keyframes of its rise and fall in ticks.
    const inner = dots.map((dot) => dot.firstElementChild as HTMLElement);
    expect(inner.map((dot) => dot.style.animationDuration)).toEqual(['2s', '2.2s', '2.4s', '2.6s', '2.8s', '3s']);
    expect(inner.map((dot) => dot.style.animationDelay)).toEqual(['0s', '0.2s', '0.4s', '0.4s', '0.6s', '0.8s']);
    expect(inner.map((dot) => dot.style.animationName)).toEqual(['5-5', '5-6', '6-6', '6-7', '7-7', '7-8'].map((pair) => `hud-twinkle-${pair}`));
    expect(inner[0].style.backgroundColor).toBe(css(modeColours('Legend').particle));
    expect(dots[0].style.opacity).toBe('0.6');
  });

  it('shows mode, streak and the session clock while running', () => {
    renderBar({ barMode: 'session', sessionMode: 'Zen', streakCount: 4, elapsedSeconds: 65, remainingSeconds: 24 * 60 - 5 });
    expect(screen.getByText('Zen').style.color).toBe(css(modeColours('Zen').color));
    expect(screen.getByText('🔥 4')).toBeTruthy();
    // A reader hears the words, not the flame.
    expect(screen.getByRole('img', { name: 'Daily streak: 4' })).toBeTruthy();
    const clock = screen.getByText('1:05 / 25:00');
    expect(clock.style.color).toBe(css(palette.emerald400));
  });

  describe('on the animation grid', () => {
    // jsdom has no Web Animations: every element reports one running animation, as the beat
    // does in WebKit while the window is shown.
    afterEach(() => {
      delete (Element.prototype as { getAnimations?: unknown }).getAnimations;
    });

    it("draws a running session's next second and score in the frame of the grid's next tick", () => {
      Object.assign(Element.prototype, { getAnimations: () => [{ playState: 'running' }] });
      const { container, rerender, props } = renderBar({ barMode: 'session', elapsedSeconds: 65, remainingSeconds: 24 * 60 - 5, bandwidth: 72 });
      rerender(<HeadsUpBar {...props} elapsedSeconds={66} remainingSeconds={24 * 60 - 6} bandwidth={71} />);
      expect(screen.getByText('1:05 / 25:00')).toBeTruthy();
      expect(screen.getByRole('img', { name: 'Bandwidth 72' })).toBeTruthy();
      const beat = container.querySelector(`.${GRID_BEAT_CLASS}`)!;
      act(() => {
        beat.dispatchEvent(new Event('animationiteration'));
      });
      expect(screen.getByText('1:06 / 25:00')).toBeTruthy();
      expect(screen.getByRole('img', { name: 'Bandwidth 71' })).toBeTruthy();
    });

    it.each<[BarMode]>([['idle'], ['paused']])('has no beat in %s, where nothing ticks, and draws a change at once', (barMode) => {
      Object.assign(Element.prototype, { getAnimations: () => [{ playState: 'running' }] });
      const { container, rerender, props } = renderBar({ barMode, bandwidth: 72 });
      expect(container.querySelector(`.${GRID_BEAT_CLASS}`)).toBeNull();
      rerender(<HeadsUpBar {...props} bandwidth={60} />);
      expect(screen.getByRole('img', { name: 'Bandwidth 60' })).toBeTruthy();
    });
  });

  it('reads the same figure on both sides of the slash in overtime', () => {
    renderBar({ barMode: 'session', elapsedSeconds: 30 * 60 + 9, remainingSeconds: 0 });
    expect(screen.getByText('30:09 / 30:09')).toBeTruthy();
  });

  it.each<[BarMode]>([['idle'], ['session'], ['paused']])('shows no streak pill at 0 in %s', (barMode) => {
    renderBar({ barMode, streakCount: 0, streakAtRisk: true });
    expect(screen.queryByText(/🔥/)).toBeNull();
  });

  it.each([
    [false, 'Start your session', 'false', false],
    [true, 'Streak at risk! Start a session', 'true', true],
  ])('idle with streak at risk %s says "%s"', (atRisk, line, marker, pulsing) => {
    renderBar({ barMode: 'idle', streakCount: 7, streakAtRisk: atRisk });
    expect(screen.getByText('Ready to Work')).toBeTruthy();
    expect(screen.getByText(line)).toBeTruthy();
    const pill = screen.getByText('🔥 7');
    expect(pill.getAttribute('data-streak-at-risk')).toBe(marker);
    expect(pill.className.includes('hud-pulse')).toBe(pulsing);
  });

  it('draws the at-risk streak pill amber with a glow, the other grey without', () => {
    renderBar({ barMode: 'session', streakCount: 2, streakAtRisk: true });
    const risky = screen.getByText('🔥 2');
    cleanup();
    renderBar({ barMode: 'session', streakCount: 2, streakAtRisk: false });
    const safe = screen.getByText('🔥 2');
    expect(risky.style.boxShadow).not.toBe('');
    expect(safe.style.boxShadow).toBe('');
    expect(risky.style.color).not.toBe(safe.style.color);
  });
});

describe('HeadsUpBar frame', () => {
  it('greys out while paused: number, mode and clock grey, 70 % opacity, no dots, no inner glow', () => {
    const { bar } = renderBar({ barMode: 'paused', sessionMode: 'Legend', bandwidth: 90, elapsedSeconds: 60, remainingSeconds: 60 });
    expect(screen.getByRole('img', { name: 'Bandwidth 90' }).style.color).toBe(css(NO_SCORE_COLOUR));
    expect(screen.getByText('Legend').style.color).toBe(css(NO_SCORE_COLOUR));
    expect(screen.getByText('1:00 / 2:00').style.color).toBe(css(NO_SCORE_COLOUR));
    expect(bar.style.opacity).toBe('0.7');
    expect(bar.style.borderColor).toBe(css('#3f3f46'));
    expect(bar.style.boxShadow).toBe('0 8px 32px rgba(0, 0, 0, 0.6)');
    expect(screen.queryAllByTestId('hud.particle')).toHaveLength(0);
    expect(screen.getByTestId('hud.inner-glow').style.opacity).toBe('0');
  });

  it.each([
    ['session', 'Flow', false, modeColours('Flow').color],
    ['idle', 'Legend', false, modeColours('Legend').color],
    ['session', 'Legend', true, '#10b981'],
    ['paused', 'Zen', false, '#3f3f46'],
    ['paused', 'Flow', true, '#10b981'],
  ] as const)('in %s (%s, in flow %s) the border is %s', (barMode, sessionMode, inFlow, border) => {
    const { bar } = renderBar({ barMode, sessionMode, inFlow });
    expect(bar.style.borderColor).toBe(css(border));
  });

  it('glows in the mode colour with the bandwidth as the inner glow opacity when not paused', () => {
    const { bar } = renderBar({ barMode: 'session', sessionMode: 'Flow', bandwidth: 72 });
    const glow = modeColours('Flow').glow;
    expect(bar.style.opacity).toBe('1');
    expect(bar.style.boxShadow).toBe(`0 8px 32px rgba(0, 0, 0, 0.8), 0 0 60px ${glow}`);
    const inner = screen.getByTestId('hud.inner-glow');
    expect(inner.style.opacity).toBe('0.72');
    expect(inner.style.boxShadow).toBe(`inset 0 0 20px ${glow}, inset 0 0 40px ${glow}`);
  });
});

describe('HeadsUpBar dragging', () => {
  it('is a drag region', () => {
    const { bar } = renderBar();
    expect(bar.hasAttribute('data-drag-region')).toBe(true);
  });

  it('starts a drag from a left press on its text, cancelling the default action', () => {
    const { props } = renderBar({ barMode: 'session', sessionMode: 'Flow' });
    const allowed = fireEvent.mouseDown(screen.getByText('Flow'), { button: 0, cancelable: true });
    expect(allowed).toBe(false);
    expect(props.onStartDrag).toHaveBeenCalledTimes(1);
  });

  it('never starts a drag from a control or another mouse button', () => {
    const { props, bar } = renderBar({ barMode: 'paused' });
    for (const button of within(bar).getAllByRole('button')) {
      fireEvent.mouseDown(button, { button: 0 });
      fireEvent.mouseDown(button.firstElementChild!, { button: 0 });
    }
    fireEvent.mouseDown(bar, { button: 2 });
    expect(props.onStartDrag).not.toHaveBeenCalled();
  });

  it('passes a right click to the host', () => {
    const onContextMenu = vi.fn();
    const { bar } = renderBar({ onContextMenu });
    fireEvent.contextMenu(bar);
    expect(onContextMenu).toHaveBeenCalledTimes(1);
  });
});

describe('LoadingPill', () => {
  it('says only "Initializing..." and drags the window from anywhere', () => {
    const onStartDrag = vi.fn();
    render(<LoadingPill onStartDrag={onStartDrag} />);
    const pill = screen.getByRole('status');
    expect(pill.textContent).toBe('Initializing...');
    expect(pill.querySelector('button')).toBeNull();
    fireEvent.mouseDown(screen.getByText('Initializing...'), { button: 0 });
    expect(onStartDrag).toHaveBeenCalledTimes(1);
  });
});
