import { describe, expect, it, vi } from 'vitest';
import {
  buildCalibration,
  completeCalibration,
  DEFAULT_ANSWERS,
  residueWord,
  sliderFillPercent,
  SLEEP_HOURS_RANGE,
  toggleDistraction,
  utcDate,
} from './calibration_model';

function logger() {
  return { log: vi.fn(), warn: vi.fn(), error: vi.fn() };
}

describe('residueWord', () => {
  it.each([
    [1, 'Light and clear'],
    [3, 'Light and clear'],
    [4, 'Some weight'],
    [6, 'Some weight'],
    [7, 'Heavy load'],
    [10, 'Heavy load'],
  ])('residue %i reads "%s"', (residue, word) => {
    expect(residueWord(residue)).toBe(word);
  });
});

describe('toggleDistraction', () => {
  it('keeps the order in which distractions were chosen, not the order they are listed in', () => {
    let chosen: string[] = [];
    for (const item of ['Phone Calls', 'Email', 'Meetings']) chosen = toggleDistraction(chosen, item);
    expect(chosen).toEqual(['Phone Calls', 'Email', 'Meetings']);
  });

  it('removes a chosen distraction and appends it at the end when chosen again', () => {
    const once = toggleDistraction(['Email', 'Slack', 'Meetings'], 'Slack');
    expect(once).toEqual(['Email', 'Meetings']);
    expect(toggleDistraction(once, 'Slack')).toEqual(['Email', 'Meetings', 'Slack']);
  });
});

describe('utcDate', () => {
  it.each([
    ['a minute before UTC midnight', Date.UTC(2025, 2, 9, 23, 59, 0), '2025-03-09'],
    ['UTC midnight', Date.UTC(2025, 2, 10, 0, 0, 0), '2025-03-10'],
    ['single-digit month and day are padded', Date.UTC(2024, 0, 5, 12), '2024-01-05'],
    ['end of a leap February', Date.UTC(2024, 1, 29, 18), '2024-02-29'],
  ])('%s', (_name, ms, expected) => {
    expect(utcDate(ms)).toBe(expected);
  });
});

describe('sliderFillPercent', () => {
  it.each([
    [3, 0],
    [7.5, 50],
    [12, 100],
    [1, 0],
    [20, 100],
  ])('%d hours fill %d %% of the track', (value, percent) => {
    expect(sliderFillPercent(value, SLEEP_HOURS_RANGE)).toBe(percent);
  });
});

describe('buildCalibration', () => {
  it('turns the defaults into a record scoring 72 with no mood and no distraction', () => {
    expect(buildCalibration(DEFAULT_ANSWERS, '2025-03-09', 1_741_500_000_000)).toEqual({
      date: '2025-03-09',
      calibrationScore: 72,
      sleepHours: 7,
      sleepQuality: 7,
      emotionalResidue: 5,
      emotionalState: '',
      distractions: [],
      timestamp: 1_741_500_000_000,
    });
  });

  it('copies the distraction list so later edits to the answers cannot change the handed-over record', () => {
    const distractions = ['Email'];
    const record = buildCalibration({ ...DEFAULT_ANSWERS, distractions }, '2025-03-09', 1);
    distractions.push('Slack');
    expect(record.distractions).toEqual(['Email']);
  });
});

describe('completeCalibration', () => {
  const NOW = Date.UTC(2025, 2, 9, 23, 59, 30);

  it('dates the record with the workday date and stamps it with the current time', async () => {
    const log = logger();
    const record = await completeCalibration(DEFAULT_ANSWERS, {
      getWorkdayDate: async () => '2025-03-08',
      now: () => NOW,
      logger: log,
    });
    expect(record).toMatchObject({ date: '2025-03-08', timestamp: NOW, calibrationScore: 72 });
    expect(log.error).not.toHaveBeenCalled();
  });

  it.each([
    ['rejects', () => Promise.reject('command failed')],
    [
      'throws before returning a promise',
      () => {
        throw 'command failed';
      },
    ],
  ])('falls back to the UTC date and logs when the date request %s', async (_name, getWorkdayDate) => {
    const log = logger();
    const record = await completeCalibration(DEFAULT_ANSWERS, { getWorkdayDate, now: () => NOW, logger: log });
    expect(record.date).toBe('2025-03-09');
    expect(record.calibrationScore).toBe(72);
    expect(log.error).toHaveBeenCalledTimes(1);
    expect(log.error).toHaveBeenCalledWith('Failed to complete calibration:', 'command failed');
  });
});
