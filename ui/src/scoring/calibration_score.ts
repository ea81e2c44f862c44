import { roundWhole } from './weights';

export interface CalibrationAnswers {
  sleepHours: number;
  sleepQuality: number;
  emotionalResidue: number;
  emotionalState: string;
  distractions: readonly string[];
}

const MOOD_POINTS: Readonly<Record<string, number>> = {
  Energized: 20,
  Focused: 20,
  Calm: 20,
  Tired: 12,
  Anxious: 5,
  Scattered: 5,
};

/** The day's starting bandwidth from the calibration answers, 0–100. */
export function calibrationScore(answers: CalibrationAnswers): number {
  const sleep = Math.min(20, (answers.sleepHours / 8) * 20) + (answers.sleepQuality / 10) * 20;
  const mood = MOOD_POINTS[answers.emotionalState] ?? 10;
  const emotion = ((10 - answers.emotionalResidue) / 10) * 20 + mood;
  const distraction = 20 - Math.min(20, answers.distractions.length * 3.5);
  return Math.min(100, Math.max(0, roundWhole(sleep + emotion + distraction)));
}
