import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ParkingLotItem } from '../api/records';
import { RecordingLogger } from '../ports/fake_time';
import { fakeParkingLot, storedItem } from './parking_lot_fixture';
import { ParkingLotHarvest, type ParkingLotHarvestProps } from './ParkingLotHarvest';

const SESSION = '0b5e3d7c-7a51-4c1e-9a56-2f4d8e6c1a10';
const OTHER = '9d1c7f44-2b6e-4a3f-8c55-0e2d4a6b8c9d';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function open(items: ParkingLotItem[], extra: Partial<ParkingLotHarvestProps> = {}) {
  const logger = new RecordingLogger();
  const store = fakeParkingLot(items, logger);
  await store.cache.refresh();
  const onClose = vi.fn();
  const onComplete = vi.fn();
  await act(async () => {
    render(
      <ParkingLotHarvest
        sessionId={SESSION}
        items={store.cache.read()}
        commands={store.cache}
        logger={logger}
        onClose={onClose}
        onComplete={onComplete}
        {...extra}
      />,
    );
  });
  return { store, logger, onClose, onComplete };
}

const card = (text: string) => screen.getByRole('listitem', { name: text });

async function click(element: HTMLElement) {
  await act(async () => {
    fireEvent.click(element);
  });
}

const completeHarvest = () => click(screen.getByRole('button', { name: 'Complete Harvest' }));

describe('ParkingLotHarvest', () => {
  it("lists only the ended session's items and stores the defaults for untouched ones", async () => {
    const { store, onClose, onComplete } = await open([
      storedItem('a', 'email Sam', { sessionId: SESSION }),
      storedItem('b', 'from yesterday', { sessionId: OTHER }),
      storedItem('c', 'book dentist', { sessionId: SESSION }),
    ]);
    expect(screen.getAllByRole('listitem').map((li) => li.getAttribute('aria-label'))).toEqual(['email Sam', 'book dentist']);
    expect(within(card('email Sam')).getByRole('button', { name: 'Keep in List' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getAllByText('Stays available for manual selection')).toHaveLength(2);

    await completeHarvest();
    expect(store.commands.updateParkingLotItem.mock.calls).toEqual([
      ['a', { category: 'task', tags: [], action: 'keep' }],
      ['c', { category: 'task', tags: [], action: 'keep' }],
    ]);
    expect(store.stored().find((i) => i.id === 'b')).toMatchObject({ category: null, action: null });
    expect(store.stored().find((i) => i.id === 'a')).toMatchObject({ status: 'OPEN', itemStatus: 'new' });
    expect(onComplete).toHaveBeenCalledWith([
      { id: 'a', category: 'task', tags: [], action: 'keep' },
      { id: 'c', category: 'task', tags: [], action: 'keep' },
    ]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('applies the chosen category, tags and action; a deleted item leaves store and cache', async () => {
    const { store } = await open([
      storedItem('a', 'sketch logo', { sessionId: SESSION }),
      storedItem('b', 'check news', { sessionId: SESSION }),
    ]);
    const sketch = within(card('sketch logo'));
    fireEvent.click(sketch.getByRole('button', { name: 'Idea' }));
    fireEvent.click(sketch.getByRole('button', { name: 'creative' }));
    fireEvent.click(sketch.getByRole('button', { name: 'urgent' }));
    fireEvent.click(sketch.getByRole('button', { name: 'urgent' }));
    fireEvent.click(sketch.getByRole('button', { name: 'Add to Next Session' }));
    expect(sketch.getByText('Will auto-appear in next session')).toBeTruthy();
    fireEvent.click(within(card('check news')).getByRole('button', { name: 'Delete' }));
    expect(within(card('check news')).getByText('Will be removed permanently')).toBeTruthy();

    await completeHarvest();
    expect(store.stored()).toEqual([
      expect.objectContaining({ id: 'a', category: 'idea', tags: ['creative'], action: 'next-session', status: 'OPEN' }),
    ]);
    expect(store.cache.read().map((i) => i.id)).toEqual(['a']);
  });

  it('after a failure on the second of three keeps the first applied, leaves the third, and says which failed', async () => {
    const { store, logger, onClose, onComplete } = await open([
      storedItem('a', 'first', { sessionId: SESSION }),
      storedItem('b', 'second', { sessionId: SESSION }),
      storedItem('c', 'third', { sessionId: SESSION }),
    ]);
    fireEvent.click(within(card('third')).getByRole('button', { name: 'Reminder' }));
    // The first update goes through as usual, the second fails.
    store.commands.updateParkingLotItem.mockImplementationOnce(store.commands.updateParkingLotItem.getMockImplementation()!);
    store.commands.updateParkingLotItem.mockRejectedValueOnce('Failed to update parking lot item: database is locked');
    await completeHarvest();

    expect(store.stored().map((i) => [i.id, i.category])).toEqual([
      ['a', 'task'],
      ['b', null],
      ['c', null],
    ]);
    expect(logger.lines).toContain('Failed to process harvested items: Failed to update parking lot item: database is locked');
    expect(screen.getByRole('alert').textContent).toContain('"second"');
    expect(screen.getByRole('alert').textContent).toContain('database is locked');
    expect(screen.getAllByRole('listitem').map((li) => li.getAttribute('aria-label'))).toEqual(['second', 'third']);
    expect(onClose).not.toHaveBeenCalled();

    // Another try applies the rest with the choices still in place.
    await completeHarvest();
    expect(store.stored().map((i) => [i.id, i.category])).toEqual([
      ['a', 'task'],
      ['b', 'task'],
      ['c', 'reminder'],
    ]);
    expect(onComplete.mock.calls[0][0].map((d: { id: string }) => d.id)).toEqual(['a', 'b', 'c']);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('says the user stayed focused when the session has no items, and completes by closing', async () => {
    const { store, onClose } = await open([storedItem('a', 'someone else', { sessionId: OTHER })]);
    expect(screen.getByText('No items to harvest. You stayed focused!')).toBeTruthy();
    await completeHarvest();
    expect(store.commands.updateParkingLotItem).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('changes nothing on Skip or the close cross', async () => {
    const { store, onClose } = await open([storedItem('a', 'idea', { sessionId: SESSION })]);
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    fireEvent.click(screen.getByRole('button', { name: 'Skip' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(store.commands.deleteParkingLotItem).not.toHaveBeenCalled();
    expect(store.commands.updateParkingLotItem).not.toHaveBeenCalled();
  });

  it('takes the list from a fresh refresh when it opens', async () => {
    const logger = new RecordingLogger();
    const store = fakeParkingLot([storedItem('a', 'captured late', { sessionId: SESSION })], logger);
    // The cache has not caught up yet: the panel is given an empty list.
    await act(async () => {
      render(<ParkingLotHarvest sessionId={SESSION} items={[]} commands={store.cache} logger={logger} onClose={() => {}} />);
    });
    expect(screen.getByRole('listitem', { name: 'captured late' })).toBeTruthy();
  });

  it('shows a check mark for two seconds after copying, and logs a failed copy', async () => {
    vi.useFakeTimers();
    const copyText = vi.fn(async () => {});
    const { logger } = await open([storedItem('a', 'copy me', { sessionId: SESSION })], { copyText });
    const copyButton = () => screen.getByRole('button', { name: 'Copy to clipboard' });
    await click(copyButton());
    expect(copyText).toHaveBeenCalledWith('copy me');
    expect(copyButton().querySelector('[data-icon="check"]')).not.toBeNull();
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    expect(copyButton().querySelector('[data-icon="check"]')).toBeNull();

    copyText.mockRejectedValueOnce(new Error('not allowed'));
    await click(copyButton());
    expect(logger.has('[v0] Failed to copy to clipboard')).toBe(true);
    expect(copyButton().querySelector('[data-icon="check"]')).toBeNull();
  });
});
