import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { endReport } from './end_session_rules';
import { EndSessionPrompt } from './EndSessionPrompt';

afterEach(cleanup);

function open() {
  const onEnd = vi.fn();
  const onQuickExit = vi.fn();
  const onCancel = vi.fn();
  render(<EndSessionPrompt onEnd={onEnd} onQuickExit={onQuickExit} onCancel={onCancel} />);
  return { onEnd, onQuickExit, onCancel };
}

const radio = (name: string) => screen.getByRole('radio', { name }) as HTMLInputElement;
const continueButton = () => screen.getByRole('button', { name: 'Continue' }) as HTMLButtonElement;

describe('EndSessionPrompt', () => {
  it('asks for a reason with the three options and no sub-reasons yet', () => {
    open();
    expect(screen.getByRole('dialog', { name: 'End Session' }).textContent).toContain("Take a moment to tell us what's happening.");
    expect(screen.getAllByRole('radio').map((r) => (r as HTMLInputElement).checked)).toEqual([false, false, false]);
    expect(radio('I completed what I intended')).toBeTruthy();
    expect(radio("I'm stopping early")).toBeTruthy();
    expect(radio('I got pulled away')).toBeTruthy();
    expect(continueButton().disabled).toBe(true);
  });

  it('keeps Continue disabled after "stopping early" until a sub-reason is chosen', () => {
    const { onEnd } = open();
    fireEvent.click(radio("I'm stopping early"));
    expect(screen.getAllByRole('radio')).toHaveLength(6);
    expect(continueButton().disabled).toBe(true);
    fireEvent.click(continueButton());
    expect(onEnd).not.toHaveBeenCalled();

    fireEvent.click(radio('New priority came in'));
    expect(radio("I'm stopping early").checked).toBe(true);
    expect(continueButton().disabled).toBe(false);
    fireEvent.click(continueButton());
    expect(onEnd.mock.calls).toEqual([['stopping_early', 'New priority came in']]);
  });

  it('enables Continue at once for "completed" and sends no sub-reason', () => {
    const { onEnd } = open();
    fireEvent.click(radio("I'm stopping early"));
    fireEvent.click(radio('Energy dropped'));
    fireEvent.click(radio('I completed what I intended'));
    expect(screen.queryByRole('radio', { name: 'Energy dropped' })).toBeNull();
    expect(continueButton().disabled).toBe(false);
    fireEvent.click(continueButton());
    expect(onEnd.mock.calls).toEqual([['mission_complete', null]]);
  });

  it('clears the sub-reason when another option is chosen, and does not bring it back', () => {
    const { onEnd } = open();
    fireEvent.click(radio('I got pulled away'));
    fireEvent.click(radio('Person / meeting'));
    fireEvent.click(radio("I'm stopping early"));
    expect(continueButton().disabled).toBe(true);
    expect(['Energy dropped', 'New priority came in', 'I mis-estimated this session'].map((s) => radio(s).checked)).toEqual([false, false, false]);

    fireEvent.click(radio('I got pulled away'));
    expect(radio('Person / meeting').checked).toBe(false);
    expect(continueButton().disabled).toBe(true);
    fireEvent.click(radio('Message / notification'));
    fireEvent.click(continueButton());
    expect(onEnd.mock.calls).toEqual([['pulled_away', 'Message / notification']]);
  });

  it.each([
    ['Cancel', 'onCancel'],
    ['Close', 'onCancel'],
    ['Quick Exit', 'onQuickExit'],
  ] as const)('"%s" reports %s without ending', (name, callback) => {
    const calls = open();
    fireEvent.click(screen.getByRole('button', { name }));
    expect(calls[callback]).toHaveBeenCalledTimes(1);
    expect(calls.onEnd).not.toHaveBeenCalled();
  });
});

describe('endReport', () => {
  it.each([
    [{ option: null, subReason: null }, null],
    [{ option: 'completed', subReason: null }, { reason: 'mission_complete', subReason: null }],
    [{ option: 'stopping_early', subReason: null }, null],
    // A sub-reason of the other option never completes this one.
    [{ option: 'stopping_early', subReason: 'Person / meeting' }, null],
    [{ option: 'pulled_away', subReason: 'Random distraction' }, { reason: 'pulled_away', subReason: 'Random distraction' }],
  ] as const)('%j reports %j', (choice, report) => {
    expect(endReport(choice)).toEqual(report);
  });
});
