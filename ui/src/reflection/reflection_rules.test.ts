import { describe, expect, it } from 'vitest';
import {
  buildReflection,
  canSaveReflection,
  frictionPrompt,
  reflectionSections,
  skippedReflection,
  toggleSection,
  INITIAL_EXPANDED,
} from './reflection_rules';

const NOW = Date.UTC(2026, 0, 5, 10, 0, 0, 250);

describe('reflectionSections', () => {
  it.each([
    [59, ['Q1. wentWell', 'Q2. friction', 'Q3. energy']],
    [12.5, ['Q1. wentWell', 'Q2. friction', 'Q3. energy']],
    [60, ['Q1. wentWell', 'Q2. energy']],
    [null, ['Q1. wentWell', 'Q2. energy']],
    // 0 means "not measured", not "no flow at all".
    [0, ['Q1. wentWell', 'Q2. energy']],
    [100, ['Q1. wentWell', 'Q2. energy']],
  ])('flow efficiency %s asks %j', (flowEfficiency, expected) => {
    expect(reflectionSections({ flowEfficiency }).map((s) => `${s.number} ${s.key}`)).toEqual(expected);
  });

  it('words the friction prompt with the efficiency', () => {
    expect(frictionPrompt({ flowEfficiency: 42 })).toBe('Your flow efficiency was 42%. What made it hard to stay focused?');
  });
});

describe('answers', () => {
  it.each([
    ['', false],
    ['   \n\t', false],
    [' ok ', true],
  ])('%j can be saved: %s', (text, expected) => {
    expect(canSaveReflection(text)).toBe(expected);
  });

  it('keeps the answers as typed and the friction notes only when asked', () => {
    const answers = { whatWentWell: '  deep work  ', frictionNotes: '', closingEnergy: 3 };
    expect(buildReflection({ sessionId: 's1', flowEfficiency: 40 }, answers, NOW)).toEqual({
      sessionId: 's1',
      whatWentWell: '  deep work  ',
      frictionNotes: '',
      closingEnergy: 3,
      skipped: false,
      createdAt: '2026-01-05T10:00:00.250Z',
    });
    expect(buildReflection({ sessionId: 's1', flowEfficiency: 80 }, { ...answers, frictionNotes: 'typed earlier' }, NOW).frictionNotes).toBeNull();
  });

  it('stores a skip as an empty, skipped reflection with the middle energy', () => {
    expect(skippedReflection('s1', NOW)).toEqual({
      sessionId: 's1',
      whatWentWell: '',
      frictionNotes: null,
      closingEnergy: 3,
      skipped: true,
      createdAt: '2026-01-05T10:00:00.250Z',
    });
  });

  it('toggles one section at a time', () => {
    expect(toggleSection(INITIAL_EXPANDED, 'energy')).toEqual({ wentWell: true, friction: false, energy: true });
    expect(toggleSection(INITIAL_EXPANDED, 'wentWell')).toEqual({ wentWell: false, friction: false, energy: false });
  });
});
