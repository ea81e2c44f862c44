import { vi } from 'vitest';
import type { ParkingLotItem, ParkingLotItemUpdate } from '../api/records';
import type { Logger } from '../ports';
import { ParkingLotCache, type ParkingLotCommands } from './parking_lot_cache';

export function storedItem(id: string, text: string, over: Partial<ParkingLotItem> = {}): ParkingLotItem {
  return {
    id,
    text,
    timestamp: Date.UTC(2026, 0, 5, 9, 0, 0),
    status: 'OPEN',
    itemStatus: 'new',
    category: null,
    tags: [],
    action: null,
    sessionId: null,
    resolvedAt: null,
    ...over,
  };
}

/** The five parking-lot commands over an in-memory table, behind a real cache. */
export function fakeParkingLot(initial: ParkingLotItem[], logger: Logger) {
  let stored = initial;
  let next = 1;
  const commands = {
    getActiveParkingLotItems: vi.fn(async () => stored.filter((i) => i.status === 'OPEN')),
    getNextSessionItems: vi.fn(async () => stored.filter((i) => i.status === 'OPEN' && i.action === 'next-session')),
    addParkingLotItem: vi.fn(async (text: string) => {
      const created = storedItem(`new-${next++}`, text);
      stored = [created, ...stored];
      return created;
    }),
    updateParkingLotItem: vi.fn(async (id: string, updates: ParkingLotItemUpdate) => {
      if (!stored.some((i) => i.id === id)) throw `Parking lot item not found: ${id}`;
      stored = stored.map((i) => (i.id === id ? ({ ...i, ...updates } as ParkingLotItem) : i));
      return null;
    }),
    deleteParkingLotItem: vi.fn(async (id: string) => {
      stored = stored.filter((i) => i.id !== id);
      return null;
    }),
  };
  const cache = new ParkingLotCache(commands as unknown as ParkingLotCommands, logger);
  return { commands, cache, stored: () => stored };
}
