import { beforeEach, describe, expect, it, vi } from 'vitest';
import { RecordingLogger } from '../ports/fake_time';
import type { ParkingLotItem } from '../api/records';
import { ParkingLotCache, type ParkingLotCommands } from './parking_lot_cache';

const item = (id: string, over: Partial<ParkingLotItem> = {}): ParkingLotItem => ({
  id,
  text: `text ${id}`,
  timestamp: Date.UTC(2026, 0, 5, 9, 30, 0, 5),
  status: 'OPEN',
  itemStatus: 'new',
  category: null,
  // Older rows may carry no tags at all.
  tags: null as unknown as string[],
  action: null,
  sessionId: null,
  resolvedAt: '2026-01-05',
  ...over,
});

let stored: ParkingLotItem[];
let commands: { [K in keyof ParkingLotCommands]: ReturnType<typeof vi.fn> };
let logger: RecordingLogger;
let cache: ParkingLotCache;

beforeEach(() => {
  stored = [item('a'), item('b', { action: 'next-session', tags: ['x'] })];
  commands = {
    getActiveParkingLotItems: vi.fn(async () => stored.filter((i) => i.status === 'OPEN')),
    getNextSessionItems: vi.fn(async () => stored.filter((i) => i.action === 'next-session')),
    addParkingLotItem: vi.fn(async (text: string) => {
      const created = item('c', { text });
      stored.unshift(created);
      return created;
    }),
    updateParkingLotItem: vi.fn(async (id: string, updates: Partial<ParkingLotItem>) => {
      stored = stored.map((i) => (i.id === id ? { ...i, ...updates } : i));
      return null;
    }),
    deleteParkingLotItem: vi.fn(async (id: string) => {
      stored = stored.filter((i) => i.id !== id);
      return null;
    }),
  };
  logger = new RecordingLogger();
  cache = new ParkingLotCache(commands as unknown as ParkingLotCommands, logger);
});

describe('ParkingLotCache', () => {
  it('starts empty and converts items on refresh', async () => {
    expect(cache.read()).toEqual([]);
    await cache.refresh();
    expect(cache.read()[0]).toEqual({
      id: 'a', text: 'text a', timestamp: Date.UTC(2026, 0, 5, 9, 30, 0, 5), status: 'OPEN', itemStatus: 'new',
      category: null, action: null, sessionId: null, tags: [],
      createdAt: '2026-01-05T09:30:00.005Z', updatedAt: '2026-01-05T09:30:00.005Z',
    });
    expect(cache.read()[1].tags).toEqual(['x']);
    expect(cache.read()[0]).not.toHaveProperty('resolvedAt');
  });

  it('keeps the previous cache when a refresh fails', async () => {
    await cache.refresh();
    commands.getActiveParkingLotItems.mockRejectedValueOnce('poisoned lock: another task failed inside');
    const result = await cache.refresh();
    expect(result.map((i) => i.id)).toEqual(['a', 'b']);
    expect(logger.lines).toContain('Failed to refresh parking lot cache: poisoned lock: another task failed inside');
  });

  it.each([
    ['editText', (c: ParkingLotCache) => c.editText('a', 'new text'), { text: 'new text' }],
    ['setStatus', (c: ParkingLotCache) => c.setStatus('a', 'in-progress'), { itemStatus: 'in-progress' }],
    ['complete', (c: ParkingLotCache) => c.complete('a'), { status: 'COMPLETED', itemStatus: 'done' }],
    ['update', (c: ParkingLotCache) => c.update('a', { category: 'idea', action: 'keep' }), { category: 'idea', action: 'keep' }],
  ] as const)('%s sends only its fields and refreshes', async (_name, op, updates) => {
    await op(cache);
    expect(commands.updateParkingLotItem).toHaveBeenCalledWith('a', updates);
    expect(commands.getActiveParkingLotItems).toHaveBeenCalledTimes(1);
  });

  it('drops completed and deleted items at the refresh after the change', async () => {
    await cache.refresh();
    await cache.complete('a');
    expect(cache.read().map((i) => i.id)).toEqual(['b']);
    await cache.delete('b');
    expect(cache.read()).toEqual([]);
  });

  it('adds, then refreshes; a failed add rejects without refreshing', async () => {
    const added = await cache.add('call the bank');
    expect(added.text).toBe('call the bank');
    expect(cache.read().map((i) => i.id)).toEqual(['c', 'a', 'b']);
    commands.addParkingLotItem.mockRejectedValueOnce('Failed to add item: full');
    await expect(cache.add('x')).rejects.toBe('Failed to add item: full');
    expect(commands.getActiveParkingLotItems).toHaveBeenCalledTimes(1);
  });

  it('loads next-session items without touching the cache', async () => {
    const next = await cache.nextSessionItems();
    expect(next.map((i) => i.id)).toEqual(['b']);
    expect(cache.read()).toEqual([]);
  });
});
