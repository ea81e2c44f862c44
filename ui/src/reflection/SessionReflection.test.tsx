import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ReflectionObject } from '../api/records';
import { RecordingLogger } from '../ports/fake_time';
import { summaryRecord } from '../summary/summary_fixture';
import { SessionReflection, type SessionReflectionProps } from './SessionReflection';

const NOW = Date.UTC(2026, 0, 5, 10, 0, 0, 0);

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function setup(over: Partial<SessionReflectionProps> = {}) {
  const saved: ReflectionObject[] = [];
  const props: SessionReflectionProps = {
    record: summaryRecord({ flowEfficiency: 80 }),
    saveReflection: vi.fn(async (reflection: ReflectionObject) => {
      saved.push(reflection);
      return null;
    }),
    now: () => NOW,
    logger: new RecordingLogger(),
    onComplete: vi.fn(),
    onClose: vi.fn(),
    ...over,
  };
  render(<SessionReflection {...props} />);
  return { props, saved, logger: props.logger as RecordingLogger };
}

const toggles = () =>
  screen
    .getAllByRole('button')
    .filter((button) => button.hasAttribute('aria-expanded'))
    .map((button) => button.textContent);

const firstAnswer = () => screen.getByPlaceholderText('What worked? What surprised you? What would you repeat?');
const saveButton = () => screen.getByRole('button', { name: 'Save Reflection' }) as HTMLButtonElement;

async function click(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
  });
}

describe('SessionReflection', () => {
  it('asks about friction below 60% flow efficiency and numbers the energy question Q3', () => {
    setup({ record: summaryRecord({ flowEfficiency: 59 }) });
    expect(toggles()).toEqual([
      'Q1. What went well this session?▼',
      'Q2. What was the friction?▶',
      "Q3. How's your closing energy?▶",
    ]);
  });

  it.each([60, null, 0])('asks two questions at flow efficiency %s', (flowEfficiency) => {
    setup({ record: summaryRecord({ flowEfficiency }) });
    expect(toggles()).toEqual(['Q1. What went well this session?▼', "Q2. How's your closing energy?▶"]);
  });

  it('opens and closes one section at a time', () => {
    setup({ record: summaryRecord({ flowEfficiency: 30 }) });
    fireEvent.click(screen.getByRole('button', { name: 'Q2. What was the friction?' }));
    expect(screen.getByText('Your flow efficiency was 30%. What made it hard to stay focused?')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Q1. What went well this session?' }));
    expect(screen.queryByPlaceholderText('What worked? What surprised you? What would you repeat?')).toBeNull();
    expect(screen.getByPlaceholderText('Distractions, interruptions, unclear goals, fatigue...')).toBeTruthy();
  });

  it('keeps Save disabled while the first answer is blank', () => {
    setup();
    expect(saveButton().disabled).toBe(true);
    fireEvent.change(firstAnswer(), { target: { value: '   ' } });
    expect(saveButton().disabled).toBe(true);
    fireEvent.change(firstAnswer(), { target: { value: ' shipped it' } });
    expect(saveButton().disabled).toBe(false);
  });

  it('saves the answers as typed, energy 3 untouched and empty friction notes when asked', async () => {
    const { saved, props, logger } = setup({ record: summaryRecord({ flowEfficiency: 40 }) });
    fireEvent.change(firstAnswer(), { target: { value: ' shipped it ' } });
    await click('Save Reflection');
    const expected: ReflectionObject = {
      sessionId: summaryRecord().sessionId,
      whatWentWell: ' shipped it ',
      frictionNotes: '',
      closingEnergy: 3,
      skipped: false,
      createdAt: '2026-01-05T10:00:00.000Z',
    };
    expect(saved).toEqual([expected]);
    expect(props.onComplete).toHaveBeenCalledWith(expected);
    expect(props.onClose).not.toHaveBeenCalled();
    expect(logger.has('[v0] Saving reflection:')).toBe(true);
  });

  it('stores the chosen closing energy', async () => {
    const { saved } = setup();
    fireEvent.click(screen.getByRole('button', { name: "Q2. How's your closing energy?" }));
    fireEvent.click(screen.getByRole('button', { name: 'Fire' }));
    expect(screen.getByRole('button', { name: 'Fire' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Okay' }).getAttribute('aria-pressed')).toBe('false');
    fireEvent.change(firstAnswer(), { target: { value: 'good' } });
    await click('Save Reflection');
    expect(saved[0]).toMatchObject({ closingEnergy: 5, frictionNotes: null });
  });

  it('keeps the panel and the answers after a failed save, says so, and saves on the next try', async () => {
    const saveReflection = vi
      .fn<(r: ReflectionObject) => Promise<unknown>>()
      .mockRejectedValueOnce('Failed to save reflection: FOREIGN KEY constraint failed')
      .mockResolvedValueOnce(null);
    const { props, logger } = setup({ saveReflection });
    fireEvent.change(firstAnswer(), { target: { value: 'kept going' } });
    await click('Save Reflection');

    expect(screen.getByRole('alert').textContent).toContain('FOREIGN KEY constraint failed');
    expect((firstAnswer() as HTMLTextAreaElement).value).toBe('kept going');
    expect(props.onComplete).not.toHaveBeenCalled();
    expect(props.onClose).not.toHaveBeenCalled();
    expect(logger.has('Failed to save reflection: Failed to save reflection: FOREIGN KEY')).toBe(true);

    await click('Save Reflection');
    expect(props.onComplete).toHaveBeenCalledTimes(1);
    expect(saveReflection).toHaveBeenCalledTimes(2);
  });

  it('stores a skipped reflection and closes, also from the close cross', async () => {
    const { saved, props } = setup();
    fireEvent.change(firstAnswer(), { target: { value: 'not kept' } });
    await click('Skip');
    expect(saved).toEqual([
      {
        sessionId: summaryRecord().sessionId,
        whatWentWell: '',
        frictionNotes: null,
        closingEnergy: 3,
        skipped: true,
        createdAt: '2026-01-05T10:00:00.000Z',
      },
    ]);
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(props.onComplete).not.toHaveBeenCalled();
    cleanup();
    const again = setup();
    await click('Close');
    expect(again.saved[0].skipped).toBe(true);
    expect(again.props.onClose).toHaveBeenCalledTimes(1);
  });

  it('closes after a skip whose save fails, logging the failure', async () => {
    const { props, logger } = setup({ saveReflection: vi.fn(async () => Promise.reject('disk full')) });
    await click('Skip');
    expect(logger.lines).toContain('Failed to save skipped reflection: disk full');
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it('focuses the first answer 100 ms after it appears', () => {
    vi.useFakeTimers();
    const { logger } = setup();
    expect(logger.has('[v0] Reflection panel mounted, focusing textarea')).toBe(true);
    expect(document.activeElement).not.toBe(firstAnswer());
    act(() => {
      vi.advanceTimersByTime(100);
    });
    expect(document.activeElement).toBe(firstAnswer());
  });

  it('draws nothing without a session', () => {
    const { logger } = setup({ record: null });
    expect(screen.queryByRole('button')).toBeNull();
    expect(logger.has('[v0] SessionReflectionPanel: No session provided')).toBe(true);
  });
});
