import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CLOSED_BLOCK_SCREEN, type BlockScreenState } from '../../controller/controller_state';
import { blockSeverity, flameCount } from './block_rules';
import { BlockScreen } from './BlockScreen';

const BLOCK: BlockScreenState = {
  isOpen: true,
  triggerName: 'reddit.com',
  triggerApp: '',
  triggerBrowser: 'Firefox',
  category: 'social_media',
  offenseNumber: 1,
  message: 'reddit.com is blocked.',
  triggeredExtension: false,
  extensionMinutes: 0,
};

afterEach(cleanup);

function open(block: Partial<BlockScreenState> = {}) {
  const onAccept = vi.fn();
  const onExtension = vi.fn();
  const ui = (b: BlockScreenState) => (
    <StrictMode>
      <BlockScreen block={b} onAccept={onAccept} onExtension={onExtension} />
    </StrictMode>
  );
  const view = render(ui({ ...BLOCK, ...block }));
  return { onAccept, onExtension, rerender: (b: Partial<BlockScreenState>) => view.rerender(ui({ ...BLOCK, ...b })) };
}

const dialog = () => screen.getByRole('dialog', { name: 'Distraction Detected' });
const EXTENDED = { offenseNumber: 3, triggeredExtension: true, extensionMinutes: 5, message: 'Session extended +5 minutes.' };

describe('block rules', () => {
  it.each([
    [1, 'warning', 0],
    [2, 'warning', 0],
    [3, 'severe', 3],
    [5, 'severe', 5],
    [6, 'critical', 6],
    [12, 'critical', 6],
  ])('offense %i is %s with %i flames', (offense, severity, flames) => {
    expect(blockSeverity(offense)).toBe(severity);
    expect(flameCount(offense)).toBe(flames);
  });
});

describe('BlockScreen', () => {
  it('shows the offense, the trigger with its category, and only the way back', () => {
    const { onAccept } = open();
    const text = dialog().textContent;
    for (const part of ['Legend Mode • Offense #1', 'reddit.com', 'social media', 'reddit.com is blocked.', 'Legend mode demands focus — no waiting through']) {
      expect(text).toContain(part);
    }
    expect(text).not.toContain('Session Extended');
    expect(screen.queryByTestId('block-flames')).toBeNull();
    expect(dialog().getAttribute('data-severity')).toBe('warning');
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Return to Work']);
    fireEvent.click(screen.getByRole('button', { name: 'Return to Work' }));
    expect(onAccept).toHaveBeenCalledTimes(1);
  });

  it('reports an extension once for its offense, however often it is drawn', () => {
    const { onExtension, rerender } = open(EXTENDED);
    expect(onExtension.mock.calls).toEqual([[5]]);
    expect(dialog().textContent).toContain('Session Extended +5 min');
    expect(dialog().textContent).toContain('Consequence of repeated distractions');
    expect(screen.getByTestId('block-flames').children).toHaveLength(3);
    expect(dialog().getAttribute('data-severity')).toBe('severe');

    rerender(EXTENDED);
    rerender({ ...EXTENDED, triggerName: 'youtube.com', message: 'The wall is here to help you.' });
    expect(onExtension).toHaveBeenCalledTimes(1);

    rerender({ ...EXTENDED, offenseNumber: 4, triggeredExtension: false, extensionMinutes: 0, message: "You're fighting yourself." });
    expect(onExtension).toHaveBeenCalledTimes(1);

    rerender({ ...EXTENDED, offenseNumber: 6, message: 'The wall is here to help you.' });
    expect(onExtension.mock.calls).toEqual([[5], [5]]);
    expect(dialog().getAttribute('data-severity')).toBe('critical');
    expect(screen.getByTestId('block-flames').children).toHaveLength(6);
  });

  it('forgets the offense on closing, so a later opening for that number extends again', () => {
    const { onExtension, rerender } = open(EXTENDED);
    rerender(CLOSED_BLOCK_SCREEN);
    expect(screen.queryByRole('dialog')).toBeNull();
    rerender(EXTENDED);
    expect(onExtension).toHaveBeenCalledTimes(2);
  });

  it('reports nothing when an extension is flagged without minutes', () => {
    const { onExtension } = open({ ...EXTENDED, extensionMinutes: 0 });
    expect(onExtension).not.toHaveBeenCalled();
    expect(dialog().textContent).not.toContain('Session Extended');
  });
});

describe('BlockScreen for the keyboard and a screen reader', () => {
  it('is a modal dialog that puts the focus on "Return to Work"', () => {
    open();
    expect(dialog().getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Return to Work' }));
  });

  it('announces itself once per offense, with the extension when there is one', () => {
    const { rerender } = open();
    const region = screen.getByRole('status');
    expect(region.textContent).toBe('Distraction Detected: Legend Mode, offense 1');
    rerender({ message: 'Still blocked.' });
    expect(region.textContent).toBe('Distraction Detected: Legend Mode, offense 1');
    rerender(EXTENDED);
    expect(region.textContent).toBe('Distraction Detected: Legend Mode, offense 3, session extended by 5 minutes');
  });
});
