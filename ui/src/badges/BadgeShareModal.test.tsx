import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RecordingLogger } from '../ports/fake_time';
import { BadgeShareModal, COPIED_FEEDBACK_MS } from './BadgeShareModal';
import { getBadgeDefinition } from './catalogue';
import { buildShareText } from './share_text';

const badge = getBadgeDefinition('week_warrior')!;
const STATS = { streak: 7, totalSessions: 31, totalHours: 0 };

function setup(overrides: { open?: () => Promise<void>; copy?: () => Promise<void> } = {}) {
  const calls: string[] = [];
  const props = {
    openExternal: vi.fn(async (url: string) => {
      calls.push(`open ${new URL(url).host}`);
      await overrides.open?.();
    }),
    recordBadgeShare: vi.fn(async () => {
      calls.push('record');
      return null;
    }),
    writeClipboard: vi.fn(async (text: string) => {
      calls.push(`copy ${text.length}`);
      await overrides.copy?.();
    }),
    onClose: vi.fn(),
    logger: new RecordingLogger(),
  };
  render(<BadgeShareModal badge={badge} stats={STATS} {...props} />);
  return { ...props, calls };
}

const settle = () => act(async () => {});

describe('BadgeShareModal', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('shows the card with only the figures above zero', () => {
    setup();
    expect(screen.getByRole('heading', { name: 'Share Your Achievement' })).toBeTruthy();
    const card = screen.getByTestId('share-card');
    expect(card.textContent).toContain('Week Warrior');
    expect(card.textContent).toContain(`“${badge.flavorText}”`);
    expect(card.textContent).toContain('🔥 7');
    expect(card.textContent).toContain('31 sessions');
    expect(card.textContent).not.toContain('h focus');
    expect(screen.getByTestId('share-preview').textContent).toBe(buildShareText(badge, STATS));
  });

  it.each([
    { button: 'X', host: 'x.com' },
    { button: 'LinkedIn', host: 'www.linkedin.com' },
  ])('"$button" opens the share page, then records the share', async ({ button, host }) => {
    const s = setup();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await settle();
    expect(s.calls).toEqual([`open ${host}`, 'record']);
  });

  it('records nothing when the browser could not be reached', async () => {
    const s = setup({ open: () => Promise.reject('no browser') });
    fireEvent.click(screen.getByRole('button', { name: 'X' }));
    await settle();
    expect(s.recordBadgeShare).not.toHaveBeenCalled();
  });

  it('"Copy Text" copies the X text, reads "Copied!" for two seconds and records', async () => {
    const s = setup();
    fireEvent.click(screen.getByRole('button', { name: 'Copy Text' }));
    await settle();
    expect(s.writeClipboard).toHaveBeenCalledWith(buildShareText(badge, STATS));
    expect(s.recordBadgeShare).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Copied!' })).toBeTruthy();
    act(() => vi.advanceTimersByTime(COPIED_FEEDBACK_MS - 1));
    expect(screen.getByRole('button', { name: 'Copied!' })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('button', { name: 'Copy Text' })).toBeTruthy();
  });

  it('a failed copy neither confirms nor records', async () => {
    const s = setup({ copy: () => Promise.reject(new Error('denied')) });
    fireEvent.click(screen.getByRole('button', { name: 'Copy Text' }));
    await settle();
    expect(screen.queryByRole('button', { name: 'Copied!' })).toBeNull();
    expect(s.recordBadgeShare).not.toHaveBeenCalled();
  });

  it.each(['Close', 'Maybe Later'])('"%s" closes without sharing', (name) => {
    const s = setup();
    fireEvent.click(screen.getByRole('button', { name }));
    expect(s.onClose).toHaveBeenCalledTimes(1);
    expect(s.openExternal).not.toHaveBeenCalled();
    expect(s.recordBadgeShare).not.toHaveBeenCalled();
  });
});
