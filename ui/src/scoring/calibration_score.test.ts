import { describe, expect, it } from 'vitest';
import { calibrationScore } from './calibration_score';

const defaults = { sleepHours: 7, sleepQuality: 7, emotionalResidue: 5, emotionalState: '', distractions: [] as string[] };
const six = ['Email', 'Slack', 'Social Media', 'Meetings', 'Phone Calls', 'Other Tasks'];

describe('calibrationScore', () => {
  it.each([
    ['the defaults (71.5 rounds up)', {}, 72],
    ['12 hours count like 8', { sleepHours: 12 }, calibrationScore({ ...defaults, sleepHours: 8 })],
    ['six distractions give no distraction points', { distractions: six }, 52],
    ['the lowest answers (14.5 shows as 15)', { sleepHours: 3, sleepQuality: 1, emotionalResidue: 10, emotionalState: 'Anxious', distractions: six }, 15],
    ['the highest answers', { sleepHours: 12, sleepQuality: 10, emotionalResidue: 1, emotionalState: 'Energized' }, 98],
    ['"Tired" gives 12 mood points', { emotionalState: 'Tired' }, 74],
    ['an unknown mood counts as none', { emotionalState: 'Sleepy' }, 72],
  ])('%s', (_name, answers, expected) => {
    expect(calibrationScore({ ...defaults, ...answers })).toBe(expected);
  });
});
