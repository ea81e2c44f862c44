import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { emptyCounters, type TelemetryCounters } from '../scoring/telemetry_stats';
import { palette } from '../theme/tokens';
import { PostSessionSummary } from './PostSessionSummary';
import { summaryRecord } from './summary_fixture';

afterEach(cleanup);

/** The colour as the DOM normalises it, to compare with an element's inline colour. */
function cssColour(value: string): string {
  const probe = document.createElement('span');
  probe.style.color = value;
  return probe.style.color;
}

function counters(over: Partial<TelemetryCounters> = {}): TelemetryCounters {
  return { ...emptyCounters(), ...over };
}

function renderSummary(props: Partial<Parameters<typeof PostSessionSummary>[0]> = {}) {
  const onReflect = vi.fn();
  const onSkip = vi.fn();
  render(<PostSessionSummary record={summaryRecord()} stats={counters()} onReflect={onReflect} onSkip={onSkip} {...props} />);
  return { onReflect, onSkip };
}

describe('PostSessionSummary', () => {
  it('draws nothing without a session record', () => {
    const { container } = render(<PostSessionSummary record={null} stats={counters()} onReflect={() => {}} onSkip={() => {}} />);
    expect(container.innerHTML).toBe('');
  });

  it('shows penalties, bonuses and a red net below zero, with the offense count', () => {
    renderSummary({ stats: counters({ totalPenaltyPoints: 12.5, totalBonusPoints: 3, offenseCount: 1 }) });
    expect(screen.getByText('-12.5')).toBeTruthy();
    expect(screen.getByText('+3.0')).toBeTruthy();
    expect(screen.getByText('-9.5').style.color).toBe(cssColour(palette.red400));
    expect(screen.getByText('1 offense')).toBeTruthy();
  });

  it('shows a green +0.0 when penalties and bonuses cancel out, and pluralises offenses', () => {
    renderSummary({ stats: counters({ totalPenaltyPoints: 6, totalBonusPoints: 6, offenseCount: 2 }) });
    expect(screen.getByText('+0.0').style.color).toBe(cssColour(palette.emerald400));
    expect(screen.getByText('2 offenses')).toBeTruthy();
  });

  it('leaves out the offense line and both optional sections for a clean session', () => {
    renderSummary({ stats: counters() });
    expect(screen.queryByText(/offense/)).toBeNull();
    expect(screen.queryByText('Intervention Response')).toBeNull();
    expect(screen.queryByText('Offenses by Category')).toBeNull();
  });

  it('shows the intervention response and the offenses by category when there were some', () => {
    renderSummary({
      stats: counters({
        interventionCount: 3,
        interventionReturnedCount: 2,
        interventionProceededCount: 1,
        offenseCount: 3,
        offensesByCategory: { gaming: 1, social_media: 2 },
      }),
    });
    expect(screen.getByText('Intervention Response')).toBeTruthy();
    expect(screen.getByText('Returned').previousElementSibling?.textContent).toBe('2');
    expect(screen.getByText('Proceeded').previousElementSibling?.textContent).toBe('1');
    const chips = within(screen.getByText('Offenses by Category').parentElement!).getAllByRole('listitem');
    expect(chips.map((chip) => chip.textContent)).toEqual(['social media2', 'gaming1']);
  });

  it('reads 0% for a record without flow efficiency, and labels the scale 1m without an actual duration', () => {
    renderSummary({
      record: summaryRecord({ flowEfficiency: null, actualDurationMinutes: null, timelineBlocks: [{ start: 0, end: 1, state: 'flow' }] }),
    });
    expect(screen.getByText('Flow Efficiency').nextElementSibling?.textContent).toBe('0%');
    expect(screen.getByText('1m')).toBeTruthy();
    expect(screen.getByTitle('flow: 0-1 min').style.width).toBe('100%');
  });

  it('sizes timeline blocks against the actual duration and keeps the bar empty for 0 minutes', () => {
    renderSummary();
    expect(screen.getByTitle('working: 0-20 min').style.width).toMatch(/^44\.44/);
    expect(screen.getByText('45m')).toBeTruthy();
    cleanup();
    renderSummary({ record: summaryRecord({ actualDurationMinutes: 0 }) });
    expect(screen.getByTestId('summary.timeline').childElementCount).toBe(0);
  });

  it('shows the mode and the tiles with their explanations', () => {
    renderSummary({ record: summaryRecord({ mode: 'Legend', victoryLevel: 'Legend', longestStreakMinutes: 17 }) });
    expect(screen.getByText('Legend Mode')).toBeTruthy();
    expect(screen.getByText('Victory').parentElement?.title).toBe(
      'Your achievement level based on session completion percentage and distraction resistance',
    );
    expect(screen.getByText('Streak').nextElementSibling?.textContent).toBe('17m');
  });

  it('reports Reflect, Skip and the close cross', () => {
    const { onReflect, onSkip } = renderSummary();
    fireEvent.click(screen.getByRole('button', { name: 'Reflect' }));
    fireEvent.click(screen.getByRole('button', { name: 'Skip' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onReflect).toHaveBeenCalledTimes(1);
    expect(onSkip).toHaveBeenCalledTimes(2);
  });

  it('a past session, whose points were not kept, shows its offenses and no made-up zeros', () => {
    renderSummary({ readOnly: true, stats: { offenseCount: 3, offensesByCategory: { 'social media': 3 } } });
    const impact = screen.getByRole('heading', { name: 'Bandwidth Impact' }).parentElement!;
    expect(impact.textContent).toContain('3 offenses. Penalty and bonus points are kept only for the session just finished.');
    expect(within(impact).queryByText('-0.0')).toBeNull();
    expect(within(impact).queryByText('Net')).toBeNull();
  });

  it('offers no way on when read only', () => {
    renderSummary({ readOnly: true });
    expect(screen.queryAllByRole('button')).toEqual([]);
    expect(screen.getByText('The Game Tape')).toBeTruthy();
  });
});
