import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BadgeToasts, TOAST_DURATION_MS } from './BadgeToasts';
import { getBadgeDefinition, type BadgeDefinition } from './catalogue';

const THREE = ['first_blood', 'the_wall', 'night_owl'].map((id) => getBadgeDefinition(id)!);

/** Stands in for the controller: it empties its queue when told that all toasts closed. */
function Host({ initial, onShare, onAllClosed }: { initial: BadgeDefinition[]; onShare: (b: BadgeDefinition) => void; onAllClosed: () => void }) {
  const [queue, setQueue] = useState(initial);
  return (
    <>
      <BadgeToasts
        queue={queue}
        onShare={onShare}
        onAllClosed={() => {
          onAllClosed();
          setQueue([]);
        }}
      />
      <button type="button" onClick={() => setQueue([THREE[2]])}>
        queue another
      </button>
    </>
  );
}

function setup(initial = THREE) {
  const onShare = vi.fn();
  const onAllClosed = vi.fn();
  render(<Host initial={initial} onShare={onShare} onAllClosed={onAllClosed} />);
  return { onShare, onAllClosed };
}

const shownName = () => screen.queryByRole('status', { name: 'Badge Unlocked' })?.textContent ?? null;
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('BadgeToasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('shows the badges one at a time, in order, each for 15 seconds', () => {
    const s = setup();
    expect(shownName()).toContain('First Blood');
    expect(screen.getAllByRole('status')).toHaveLength(1);
    wait(TOAST_DURATION_MS - 1);
    expect(shownName()).toContain('First Blood');
    wait(1);
    expect(shownName()).toContain('The Wall');
    wait(TOAST_DURATION_MS);
    expect(shownName()).toContain('Night Owl');
    expect(s.onAllClosed).not.toHaveBeenCalled();
    wait(TOAST_DURATION_MS);
    expect(shownName()).toBeNull();
    expect(s.onAllClosed).toHaveBeenCalledTimes(1);
  });

  it('"Dismiss" moves on at once and the next toast gets its full 15 seconds', () => {
    setup();
    wait(10_000);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(shownName()).toContain('The Wall');
    wait(TOAST_DURATION_MS - 1);
    expect(shownName()).toContain('The Wall');
    wait(1);
    expect(shownName()).toContain('Night Owl');
  });

  it('shows the label, the flavour text in quotation marks, and shares the badge showing', () => {
    const s = setup();
    wait(TOAST_DURATION_MS);
    const toast = screen.getByRole('status', { name: 'Badge Unlocked' });
    expect(toast.textContent).toContain('Badge Unlocked');
    expect(toast.textContent).toContain(`“${THREE[1].flavorText}”`);
    fireEvent.click(screen.getByRole('button', { name: 'Share' }));
    expect(s.onShare).toHaveBeenCalledWith(THREE[1]);
    // Sharing leaves the toast and its timer alone.
    expect(shownName()).toContain('The Wall');
    wait(TOAST_DURATION_MS);
    expect(shownName()).toContain('Night Owl');
  });

  it('starts a later batch from its first badge', () => {
    const s = setup([THREE[0]]);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(s.onAllClosed).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'queue another' }));
    expect(shownName()).toContain('Night Owl');
  });

  it('draws nothing for an empty queue', () => {
    const s = setup([]);
    expect(shownName()).toBeNull();
    wait(TOAST_DURATION_MS * 2);
    expect(s.onAllClosed).not.toHaveBeenCalled();
  });
});
