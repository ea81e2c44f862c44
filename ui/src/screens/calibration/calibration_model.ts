// The daily calibration's answers, their ranges and the record they become. No React here:
// the panel renders these values and forwards clicks.

import type { CalibrationData } from '../../api/records';
import type { Logger } from '../../ports';
import { calibrationScore } from '../../scoring/calibration_score';
import type { CalibrationAnswers } from '../../scoring/calibration_score';

export type { CalibrationAnswers };

export const STEP_COUNT = 4;

export interface SliderRange {
  min: number;
  max: number;
}

export const SLEEP_HOURS_RANGE: SliderRange = { min: 3, max: 12 };
export const TEN_POINT_RANGE: SliderRange = { min: 1, max: 10 };

export const MOODS = ['Energized', 'Calm', 'Anxious', 'Tired', 'Focused', 'Scattered'] as const;
export const DISTRACTIONS = ['Email', 'Slack', 'Social Media', 'Meetings', 'Phone Calls', 'Other Tasks'] as const;

/** No mood and no distraction chosen: the empty mood text is what the store keeps for "none". */
export const DEFAULT_ANSWERS: CalibrationAnswers = {
  sleepHours: 7,
  sleepQuality: 7,
  emotionalResidue: 5,
  emotionalState: '',
  distractions: [],
};

export type ResidueLevel = 'light' | 'some' | 'heavy';

export function residueLevel(residue: number): ResidueLevel {
  if (residue <= 3) return 'light';
  if (residue <= 6) return 'some';
  return 'heavy';
}

const RESIDUE_WORDS: Record<ResidueLevel, string> = {
  light: 'Light and clear',
  some: 'Some weight',
  heavy: 'Heavy load',
};

export function residueWord(residue: number): string {
  return RESIDUE_WORDS[residueLevel(residue)];
}

export function sleepHoursText(hours: number): string {
  return `${hours} hours`;
}

export function outOfTenText(value: number): string {
  return `${value}/10`;
}

/** Adds a distraction at the end (the order chosen is kept) or removes it when already chosen. */
export function toggleDistraction(chosen: readonly string[], item: string): string[] {
  return chosen.includes(item) ? chosen.filter((d) => d !== item) : [...chosen, item];
}

/** How far along its track a slider's thumb sits, 0–100, for the filled part of the track. */
export function sliderFillPercent(value: number, range: SliderRange): number {
  if (range.max <= range.min) return 0;
  const clamped = Math.min(range.max, Math.max(range.min, value));
  return ((clamped - range.min) / (range.max - range.min)) * 100;
}

/** The UTC calendar date of an instant as YYYY-MM-DD. */
export function utcDate(ms: number): string {
  const d = new Date(ms);
  const year = String(d.getUTCFullYear()).padStart(4, '0');
  const month = String(d.getUTCMonth() + 1).padStart(2, '0');
  const day = String(d.getUTCDate()).padStart(2, '0');
  return `${year}-${month}-${day}`;
}

export function buildCalibration(answers: CalibrationAnswers, date: string, timestamp: number): CalibrationData {
  return {
    date,
    calibrationScore: calibrationScore(answers),
    sleepHours: answers.sleepHours,
    sleepQuality: answers.sleepQuality,
    emotionalResidue: answers.emotionalResidue,
    emotionalState: answers.emotionalState,
    distractions: [...answers.distractions],
    timestamp,
  };
}

export interface CompletionDeps {
  getWorkdayDate(): Promise<string>;
  now(): number;
  logger: Logger;
}

/**
 * Turns the answers into the day's record. The workday date comes from the native side; when
 * that request fails the calibration must still be handed over, so the UTC date stands in.
 */
export async function completeCalibration(answers: CalibrationAnswers, deps: CompletionDeps): Promise<CalibrationData> {
  const timestamp = deps.now();
  let date: string;
  try {
    date = await deps.getWorkdayDate();
  } catch (error) {
    deps.logger.error('Failed to complete calibration:', error);
    date = utcDate(timestamp);
  }
  return buildCalibration(answers, date, timestamp);
}
