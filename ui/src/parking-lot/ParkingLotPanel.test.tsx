import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createRef, useSyncExternalStore } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { ParkingLotItem } from '../api/records';
import { RecordingLogger } from '../ports/fake_time';
import type { ParkingLotCache, ParkingLotEntry } from './parking_lot_cache';
import { fakeParkingLot, storedItem } from './parking_lot_fixture';
import { ParkingLotPanel, type ParkingLotPanelProps } from './ParkingLotPanel';

const item = storedItem;

function Host({ cache, ...rest }: Omit<ParkingLotPanelProps, 'items' | 'commands'> & { cache: ParkingLotCache }) {
  const items = useSyncExternalStore(
    (listener) => cache.subscribe(listener),
    () => cache.read(),
  );
  return <ParkingLotPanel items={items} commands={cache} {...rest} />;
}

let store: ReturnType<typeof fakeParkingLot>;
let cache: ParkingLotCache;
let logger: RecordingLogger;
let onChanged: Mock<() => void>;
let onAdded: Mock<(item: ParkingLotEntry) => void>;
let onClose: Mock<() => void>;

async function open(items: ParkingLotItem[], extra: Partial<ParkingLotPanelProps> = {}) {
  logger = new RecordingLogger();
  store = fakeParkingLot(items, logger);
  cache = store.cache;
  await cache.refresh();
  render(<Host cache={cache} logger={logger} onClose={onClose} onChanged={onChanged} onAdded={onAdded} {...extra} />);
}

const field = () => screen.getByPlaceholderText('Type a thought, task, or idea... (Press Enter)') as HTMLInputElement;
const rowTexts = () => screen.queryAllByRole('listitem').map((row) => row.querySelector('span')?.textContent);
const rowOf = (text: string) => screen.getByText(text).closest('li') as HTMLElement;

async function settle(action: () => void) {
  await act(async () => {
    action();
  });
}

beforeEach(() => {
  onChanged = vi.fn<() => void>();
  onAdded = vi.fn<(item: ParkingLotEntry) => void>();
  onClose = vi.fn<() => void>();
});
afterEach(cleanup);

describe('ParkingLotPanel', () => {
  it("names each row's controls with the row's text, so that a screen reader tells them apart", async () => {
    await open([item('a', 'call the bank'), item('b', 'book flights')]);
    for (const text of ['call the bank', 'book flights']) {
      const row = within(rowOf(text));
      expect(row.getByRole('combobox', { name: `Status of ${text}` })).toBeTruthy();
      expect(row.getByRole('button', { name: `Edit ${text}` })).toBeTruthy();
      expect(row.getByRole('button', { name: `Delete ${text}` })).toBeTruthy();
    }
  });

  it('focuses the capture field on opening and hands it to the host', async () => {
    const inputRef = createRef<HTMLInputElement>();
    await open([], { inputRef });
    expect(document.activeElement).toBe(field());
    expect(inputRef.current).toBe(field());
    expect(screen.getByText('No items in parking lot yet')).toBeTruthy();
  });

  it('refuses a blank line and adds a trimmed one on Enter', async () => {
    await open([item('a', 'older thought')]);
    fireEvent.change(field(), { target: { value: '   ' } });
    await settle(() => fireEvent.keyDown(field(), { key: 'Enter' }));
    expect(store.commands.addParkingLotItem).not.toHaveBeenCalled();

    fireEvent.change(field(), { target: { value: '  call the bank  ' } });
    await settle(() => fireEvent.keyDown(field(), { key: 'Enter' }));
    expect(store.commands.addParkingLotItem).toHaveBeenCalledWith('call the bank');
    expect(field().value).toBe('');
    expect(rowTexts()).toEqual(['call the bank', 'older thought']);
    expect(screen.getByText('Your Items')).toBeTruthy();
    expect(onAdded).toHaveBeenCalledWith(expect.objectContaining({ id: 'new-1', text: 'call the bank' }));
    expect(onChanged).toHaveBeenCalledTimes(1);
  });

  it('keeps the text and says so when an add fails', async () => {
    await open([]);
    store.commands.addParkingLotItem.mockRejectedValueOnce('Failed to add parking lot item: disk I/O error');
    fireEvent.change(field(), { target: { value: 'remember milk' } });
    await settle(() => fireEvent.keyDown(field(), { key: 'Enter' }));
    expect(field().value).toBe('remember milk');
    expect(screen.getByRole('alert').textContent).toContain('disk I/O error');
    expect(onChanged).not.toHaveBeenCalled();
    expect(logger.has('[ParkingLot] Failed to add item:')).toBe(true);
  });

  it('removes a row chosen Done at once and completes the item', async () => {
    await open([item('a', 'write tests'), item('b', 'buy stamps')]);
    await settle(() => fireEvent.change(within(rowOf('write tests')).getByRole('combobox', { name: 'Status of write tests' }), { target: { value: 'done' } }));
    expect(rowTexts()).toEqual(['buy stamps']);
    expect(store.commands.updateParkingLotItem).toHaveBeenCalledWith('a', { status: 'COMPLETED', itemStatus: 'done' });
    expect(store.stored().find((i) => i.id === 'a')).toMatchObject({ status: 'COMPLETED', itemStatus: 'done' });
    expect(onChanged).toHaveBeenCalledTimes(1);
  });

  it('changes a status in place and shows New for an item without one', async () => {
    await open([item('a', 'draft outline', { itemStatus: null })]);
    const picker = () => within(rowOf('draft outline')).getByRole('combobox', { name: 'Status of draft outline' }) as HTMLSelectElement;
    expect(picker().value).toBe('new');
    await settle(() => fireEvent.change(picker(), { target: { value: 'in-progress' } }));
    expect(picker().value).toBe('in-progress');
    expect(store.commands.updateParkingLotItem).toHaveBeenCalledWith('a', { itemStatus: 'in-progress' });
  });

  it('edits on Enter with the trimmed text, refuses a blank edit and leaves on Escape', async () => {
    await open([item('a', 'old words')]);
    fireEvent.click(within(rowOf('old words')).getByRole('button', { name: 'Edit old words' }));
    const edit = () => screen.getByRole('textbox', { name: 'Text of old words' }) as HTMLInputElement;
    expect(document.activeElement).toBe(edit());

    fireEvent.change(edit(), { target: { value: '   ' } });
    await settle(() => fireEvent.keyDown(edit(), { key: 'Enter' }));
    expect(store.commands.updateParkingLotItem).not.toHaveBeenCalled();
    expect(edit()).toBeTruthy();

    fireEvent.keyDown(edit(), { key: 'Escape' });
    expect(screen.queryByRole('textbox', { name: 'Text of old words' })).toBeNull();
    expect(rowTexts()).toEqual(['old words']);

    fireEvent.click(within(rowOf('old words')).getByRole('button', { name: 'Edit old words' }));
    fireEvent.change(edit(), { target: { value: ' new words ' } });
    await settle(() => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(store.commands.updateParkingLotItem).toHaveBeenCalledWith('a', { text: 'new words' });
    expect(rowTexts()).toEqual(['new words']);
    expect(onChanged).toHaveBeenCalledTimes(1);
  });

  it('deletes without asking; a failed delete brings the row back and says so', async () => {
    await open([item('a', 'first'), item('b', 'second')]);
    await settle(() => fireEvent.click(within(rowOf('first')).getByRole('button', { name: 'Delete first' })));
    expect(rowTexts()).toEqual(['second']);
    expect(store.commands.deleteParkingLotItem).toHaveBeenCalledWith('a');

    store.commands.deleteParkingLotItem.mockRejectedValueOnce('Failed to delete parking lot item: database is locked');
    await settle(() => fireEvent.click(within(rowOf('second')).getByRole('button', { name: 'Delete second' })));
    expect(rowTexts()).toEqual(['second']);
    expect(screen.getByRole('alert').textContent).toContain('database is locked');
    expect(onChanged).toHaveBeenCalledTimes(1);
  });

  it('closes from the corner button', async () => {
    await open([]);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
