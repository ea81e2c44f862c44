import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CalibrationData } from '../../api/records';
import { CalibrationPanel } from './CalibrationPanel';

const NOW = Date.UTC(2025, 2, 9, 23, 59, 30);

function setup(getWorkdayDate: () => Promise<string> = async () => '2025-03-08') {
  const logger = { log: vi.fn(), warn: vi.fn(), error: vi.fn() };
  const onComplete = vi.fn<(calibration: CalibrationData) => void>();
  const onClose = vi.fn();
  const getDate = vi.fn(getWorkdayDate);
  const view = render(
    <CalibrationPanel getWorkdayDate={getDate} now={() => NOW} logger={logger} onComplete={onComplete} onClose={onClose} />,
  );
  return { logger, onComplete, onClose, getDate, view };
}

const button = (name: string) => screen.getByRole('button', { name });
const radio = (name: string) => screen.getByRole('radio', { name });
const checked = (name: string) => radio(name).getAttribute('aria-checked') === 'true';
const MOODS = ['Energized', 'Calm', 'Anxious', 'Tired', 'Focused', 'Scattered'];
const slider = (name: string) => screen.getByRole('slider', { name });
const next = () => fireEvent.click(button('Next'));
const back = () => fireEvent.click(button('Back'));
const stepText = (n: number) => screen.getByText(`Step ${n} of 4`);

function goToStep(n: number) {
  for (let i = 1; i < n; i++) next();
  stepText(n);
}

async function completeNow() {
  await act(async () => {
    fireEvent.click(button('Complete Calibration'));
  });
}

afterEach(cleanup);

describe('CalibrationPanel', () => {
  it('hands over the defaults as a record scoring 72, dated with the workday date', async () => {
    const { onComplete, getDate, logger } = setup();
    goToStep(4);
    await completeNow();
    expect(getDate).toHaveBeenCalledTimes(1);
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(onComplete.mock.calls[0][0]).toEqual({
      date: '2025-03-08',
      calibrationScore: 72,
      sleepHours: 7,
      sleepQuality: 7,
      emotionalResidue: 5,
      emotionalState: '',
      distractions: [],
      timestamp: NOW,
    });
    expect(logger.error).not.toHaveBeenCalled();
  });

  it('still hands the record over, dated in UTC, when the workday date cannot be had', async () => {
    const failure = new Error('bridge down');
    const { onComplete, logger } = setup(() => Promise.reject(failure));
    goToStep(4);
    await completeNow();
    expect(logger.error).toHaveBeenCalledWith('Failed to complete calibration:', failure);
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(onComplete.mock.calls[0][0]).toMatchObject({ date: '2025-03-09', calibrationScore: 72, timestamp: NOW });
  });

  it('shows the defaults with their value texts and follows the sliders', () => {
    setup();
    expect(slider('How many hours did you sleep?')).toHaveProperty('value', '7');
    expect(screen.getByText('7 hours')).toBeTruthy();
    fireEvent.change(slider('How many hours did you sleep?'), { target: { value: '9' } });
    expect(screen.getByText('9 hours')).toBeTruthy();
    fireEvent.change(slider('Sleep quality (1-10)'), { target: { value: '3' } });
    expect(screen.getByText('3/10')).toBeTruthy();

    next();
    expect(screen.getByText('How much emotional baggage are you carrying today?')).toBeTruthy();
    expect(screen.getByText('5/10')).toBeTruthy();
    expect(screen.getByText('Some weight')).toBeTruthy();
    fireEvent.change(slider('Emotional Residue (1-10)'), { target: { value: '8' } });
    expect(screen.getByText('8/10')).toBeTruthy();
    expect(screen.getByText('Heavy load')).toBeTruthy();
  });

  it('keeps every answer when going back and forth, and hands over what was chosen', async () => {
    const { onComplete } = setup();
    fireEvent.change(slider('How many hours did you sleep?'), { target: { value: '12' } });
    fireEvent.change(slider('Sleep quality (1-10)'), { target: { value: '10' } });
    next();
    fireEvent.change(slider('Emotional Residue (1-10)'), { target: { value: '1' } });
    next();
    fireEvent.click(radio('Focused'));
    next();
    fireEvent.click(button('Meetings'));
    fireEvent.click(button('Email'));

    back();
    back();
    back();
    stepText(1);
    expect(slider('How many hours did you sleep?')).toHaveProperty('value', '12');
    expect(slider('Sleep quality (1-10)')).toHaveProperty('value', '10');
    next();
    expect(slider('Emotional Residue (1-10)')).toHaveProperty('value', '1');
    expect(screen.getByText('Light and clear')).toBeTruthy();
    next();
    expect(checked('Focused')).toBe(true);
    next();
    expect(button('Meetings').getAttribute('aria-pressed')).toBe('true');
    expect(button('Email').getAttribute('aria-pressed')).toBe('true');
    expect(button('Slack').getAttribute('aria-pressed')).toBe('false');

    await completeNow();
    // 20 + 20 (sleep) + 18 + 20 (emotion) + 13 (two distractions) = 91
    expect(onComplete.mock.calls[0][0]).toMatchObject({
      sleepHours: 12,
      sleepQuality: 10,
      emotionalResidue: 1,
      emotionalState: 'Focused',
      distractions: ['Meetings', 'Email'],
      calibrationScore: 91,
    });
  });

  it('chooses one mood at a time', () => {
    setup();
    goToStep(3);
    expect(MOODS.map(checked)).toEqual(MOODS.map(() => false));
    fireEvent.click(radio('Tired'));
    fireEvent.click(radio('Calm'));
    expect(MOODS.filter(checked)).toEqual(['Calm']);
  });

  it('asks the mood as a radio group named by its question, with one tab stop that follows the choice', () => {
    setup();
    goToStep(3);
    const group = screen.getByRole('radiogroup', { name: 'How are you feeling today?' });
    const radios = within(group).getAllByRole('radio');
    expect(radios.map((r) => r.textContent)).toEqual(MOODS);
    // Nothing chosen yet: the first mood is the way in, and the step opens on it.
    expect(radios.map((r) => r.tabIndex)).toEqual([0, -1, -1, -1, -1, -1]);
    expect(document.activeElement).toBe(radio('Energized'));
    fireEvent.click(radio('Tired'));
    expect(radios.map((r) => r.tabIndex)).toEqual([-1, -1, -1, 0, -1, -1]);
    // The marks are drawn, not read: each radio's name is its mood alone.
    for (const r of radios) expect(r.querySelector('[aria-hidden="true"]')).not.toBeNull();
  });

  it.each([
    { from: 'Energized', key: 'ArrowDown', to: 'Calm' },
    { from: 'Energized', key: 'ArrowRight', to: 'Calm' },
    { from: 'Energized', key: 'ArrowUp', to: 'Scattered' },
    { from: 'Scattered', key: 'ArrowDown', to: 'Energized' },
    { from: 'Anxious', key: 'ArrowLeft', to: 'Calm' },
    { from: 'Tired', key: 'Home', to: 'Energized' },
    { from: 'Calm', key: 'End', to: 'Scattered' },
  ])('moves the mood from $from to $to with $key, choosing it and focusing it', async ({ from, key, to }) => {
    const { onComplete } = setup();
    goToStep(3);
    if (from !== 'Energized') fireEvent.click(radio(from));
    radio(from).focus();
    fireEvent.keyDown(radio(from), { key });
    expect(MOODS.filter(checked)).toEqual([to]);
    expect(document.activeElement).toBe(radio(to));
    expect(radio(to).tabIndex).toBe(0);
    next();
    await completeNow();
    expect(onComplete.mock.calls[0][0].emotionalState).toBe(to);
  });

  it('unchooses a distraction on a second click', async () => {
    const { onComplete } = setup();
    goToStep(4);
    fireEvent.click(button('Slack'));
    fireEvent.click(button('Social Media'));
    fireEvent.click(button('Slack'));
    expect(button('Slack').getAttribute('aria-pressed')).toBe('false');
    await completeNow();
    expect(onComplete.mock.calls[0][0].distractions).toEqual(['Social Media']);
  });

  it('offers Back from step 2, Next (never disabled) on steps 1 to 3 and Complete Calibration only on step 4', () => {
    setup();
    for (const step of [1, 2, 3]) {
      stepText(step);
      expect(screen.queryByRole('button', { name: 'Back' }) !== null).toBe(step > 1);
      expect(button('Next')).toHaveProperty('disabled', false);
      expect(screen.queryByRole('button', { name: 'Complete Calibration' })).toBeNull();
      next();
    }
    stepText(4);
    expect(screen.queryByRole('button', { name: 'Next' })).toBeNull();
    expect(button('Back')).toBeTruthy();
    expect(button('Complete Calibration')).toBeTruthy();
  });

  it('completes once on a double click, even while the date is still on its way', async () => {
    let resolveDate: (date: string) => void = () => {};
    const { onComplete, getDate } = setup(() => new Promise<string>((resolve) => (resolveDate = resolve)));
    goToStep(4);
    const complete = button('Complete Calibration');
    fireEvent.click(complete);
    fireEvent.click(complete);
    await act(async () => {
      resolveDate('2025-03-08');
    });
    fireEvent.click(complete);
    await act(async () => {});
    expect(getDate).toHaveBeenCalledTimes(1);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it('hands nothing over when the panel is closed while the date is on its way', async () => {
    let resolveDate: (date: string) => void = () => {};
    const { onComplete, view } = setup(() => new Promise<string>((resolve) => (resolveDate = resolve)));
    goToStep(4);
    fireEvent.click(button('Complete Calibration'));
    view.unmount();
    await act(async () => {
      resolveDate('2025-03-08');
    });
    expect(onComplete).not.toHaveBeenCalled();
  });

  it('closes through the close control', () => {
    const { onClose, onComplete } = setup();
    next();
    fireEvent.click(button('Close'));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onComplete).not.toHaveBeenCalled();
    expect(button('Close').getAttribute('title')).toBe('Close');
    expect(button('Close').textContent).toBe('×');
  });
});
