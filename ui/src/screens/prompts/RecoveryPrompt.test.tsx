import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RecoveryData } from '../../api/records';
import { RecoveryPrompt } from './RecoveryPrompt';

const SNAPSHOT: RecoveryData = {
  sessionId: '11111111-2222-4333-8444-555555555555',
  startedAt: '2025-03-04T09:00:00.000Z',
  plannedDurationMinutes: 25,
  mode: 'Zen',
  intention: null,
  elapsedSeconds: 40 * 60,
  bandwidthAtPause: 64.4,
  whitelistedApps: ['Code'],
  whitelistedTabs: [],
};

afterEach(cleanup);

function open(snapshot: RecoveryData = SNAPSHOT) {
  const onContinue = vi.fn();
  const onDiscard = vi.fn();
  const view = render(<RecoveryPrompt snapshot={snapshot} onContinue={onContinue} onDiscard={onDiscard} />);
  const rerender = (s: RecoveryData) => view.rerender(<RecoveryPrompt snapshot={s} onContinue={onContinue} onDiscard={onDiscard} />);
  return { onContinue, onDiscard, rerender };
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('RecoveryPrompt', () => {
  it('shows what was running, with a full bar for a session past its plan', () => {
    open();
    const text = screen.getByRole('dialog', { name: 'Session Interrupted' }).textContent;
    for (const part of [
      'Your session was interrupted. Continue where you left off?',
      'Zen Mode',
      '25 min session',
      '40 min elapsed • 0 min remaining',
      'Bandwidth: 64%',
      '1 app whitelisted',
    ]) {
      expect(text).toContain(part);
    }
    expect(text).not.toMatch(/tabs? whitelisted/);
    expect(screen.getByRole('progressbar', { name: 'Progress' }).getAttribute('aria-valuenow')).toBe('100');
  });

  it('reads a snapshot without a mode as Flow', () => {
    open({ ...SNAPSHOT, mode: undefined } as unknown as RecoveryData);
    expect(screen.getByText('Flow Mode')).toBeTruthy();
  });

  it('holds both answers while its owner says one is on its way, and takes them again after', () => {
    const onContinue = vi.fn();
    const onDiscard = vi.fn();
    const view = render(<RecoveryPrompt snapshot={SNAPSHOT} busy onContinue={onContinue} onDiscard={onDiscard} />);
    fireEvent.click(button('Continue Session'));
    fireEvent.click(button('Discard'));
    expect([button('Discard').disabled, button('Continue Session').disabled]).toEqual([true, true]);
    expect(onContinue).not.toHaveBeenCalled();
    expect(onDiscard).not.toHaveBeenCalled();

    view.rerender(<RecoveryPrompt snapshot={SNAPSHOT} busy={false} onContinue={onContinue} onDiscard={onDiscard} />);
    fireEvent.click(button('Discard'));
    expect(onDiscard).toHaveBeenCalledTimes(1);
  });
});
