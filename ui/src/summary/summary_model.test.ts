import { describe, expect, it } from 'vitest';
import { palette, timelineColours } from '../theme/tokens';
import { impactFigures, interventionResponse, offenseChips, tileFigures, timelineView } from './summary_model';
import { summaryRecord } from './summary_fixture';

describe('impactFigures', () => {
  it.each([
    ['penalties above bonuses', { totalPenaltyPoints: 12.5, totalBonusPoints: 3 }, '-12.5', '+3.0', '-9.5', palette.red400],
    ['equal points', { totalPenaltyPoints: 4, totalBonusPoints: 4 }, '-4.0', '+4.0', '+0.0', palette.emerald400],
    ['nothing recorded', {}, '-0.0', '+0.0', '+0.0', palette.emerald400],
    ['a binary hair below zero still reads +0.0', { totalPenaltyPoints: 0.1 + 0.2, totalBonusPoints: 0.3 }, '-0.3', '+0.3', '+0.0', palette.emerald400],
    ['halves round towards +infinity', { totalPenaltyPoints: 1.25, totalBonusPoints: 2.45 }, '-1.3', '+2.5', '+1.2', palette.emerald400],
  ])('%s', (_name, stats, penalties, bonuses, net, colour) => {
    const figures = impactFigures(stats);
    expect([figures.penalties, figures.bonuses, figures.net, figures.netColour]).toEqual([penalties, bonuses, net, colour]);
  });

  it.each([
    [0, null],
    [1, '1 offense'],
    [2, '2 offenses'],
  ])('%i offenses read %s', (offenseCount, line) => {
    expect(impactFigures({ offenseCount }).offenseLine).toBe(line);
  });

  it('knows the points only when the counters carry them', () => {
    expect(impactFigures({ totalPenaltyPoints: 0, totalBonusPoints: 0 }).pointsKnown).toBe(true);
    expect(impactFigures({ totalBonusPoints: 2 }).pointsKnown).toBe(true);
    expect(impactFigures({ offenseCount: 3 }).pointsKnown).toBe(false);
    expect(impactFigures(null).pointsKnown).toBe(false);
  });

  it('lists only the bonus chips whose count is above 0, in a fixed order', () => {
    expect(impactFigures({ flowAchievedCount: 1, resetRitualsCompleted: 2 }).bonusChips).toEqual(['2 reset', '1 flow']);
    expect(impactFigures({ interventionReturnedCount: 3 }).bonusChips).toEqual(['3 return']);
    expect(impactFigures(null).bonusChips).toEqual([]);
  });
});

describe('timelineView', () => {
  const blocks = [
    { start: 0, end: 15, state: 'working' as const },
    { start: 15, end: 30, state: 'flow' as const },
  ];

  it('lays blocks out against the actual duration', () => {
    const view = timelineView({ actualDurationMinutes: 60, timelineBlocks: blocks });
    expect(view.segments.map((s) => [s.widthPercent, s.colour, s.title])).toEqual([
      [25, timelineColours.working, 'working: 0-15 min'],
      [25, timelineColours.flow, 'flow: 15-30 min'],
    ]);
    expect(view.scaleLabel).toBe('60m');
  });

  it('uses a one-minute scale when the record has no actual duration', () => {
    const view = timelineView({ actualDurationMinutes: null, timelineBlocks: [{ start: 0, end: 0.5, state: 'reset' }] });
    expect(view.scaleLabel).toBe('1m');
    expect(view.segments[0].widthPercent).toBe(50);
  });

  it('draws an empty bar for a session of 0 minutes instead of dividing by zero', () => {
    const view = timelineView({ actualDurationMinutes: 0, timelineBlocks: blocks });
    expect(view.segments).toEqual([]);
    expect(view.scaleLabel).toBe('0m');
  });

  it('keeps every block inside the bar', () => {
    const view = timelineView({
      actualDurationMinutes: 10,
      timelineBlocks: [
        { start: 0, end: 25, state: 'flow' },
        { start: 5, end: 3, state: 'distracted' },
      ],
    });
    expect(view.segments.map((s) => s.widthPercent)).toEqual([100, 0]);
  });
});

describe('tileFigures', () => {
  it('shows the record as it is, with 0% for a missing flow efficiency', () => {
    const tiles = tileFigures(summaryRecord({ flowEfficiency: null, mode: 'Legend', longestStreakMinutes: 12 }));
    expect(tiles).toMatchObject({ modeLabel: 'Legend Mode', flowEfficiency: '0%', streak: '12m', victory: 'Good' });
  });
});

describe('intervention response and offenses', () => {
  it('has no intervention section without interventions', () => {
    expect(interventionResponse({ interventionCount: 0, interventionReturnedCount: 2 })).toBeNull();
    expect(interventionResponse({ interventionCount: 3, interventionReturnedCount: 2, interventionProceededCount: 1 })).toEqual({
      returned: 2,
      proceeded: 1,
    });
  });

  it('sorts categories by count, highest first, and reads underscores as blanks', () => {
    const chips = offenseChips({ offensesByCategory: { gaming: 1, social_media: 4, entertainment: 2 } });
    expect(chips.map((c) => [c.label, c.count])).toEqual([
      ['social media', 4],
      ['entertainment', 2],
      ['gaming', 1],
    ]);
    expect(offenseChips({})).toEqual([]);
  });
});
