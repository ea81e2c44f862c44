import { describe, expect, it } from 'vitest';
import type { ParkingLotEntry } from './parking_lot_cache';
import { capturedText, NO_PENDING, statusAccent, statusOf, visibleItems, withRemoved, withStatus } from './parking_lot_rules';

const entry = (id: string, itemStatus: ParkingLotEntry['itemStatus'] = 'new'): ParkingLotEntry => ({
  id,
  text: id,
  timestamp: 0,
  status: 'OPEN',
  itemStatus,
  category: null,
  action: null,
  sessionId: null,
  tags: [],
  createdAt: '1970-01-01T00:00:00.000Z',
  updatedAt: '1970-01-01T00:00:00.000Z',
});

describe('capturedText', () => {
  it.each([
    ['', null],
    [' \t\n ', null],
    ['  call the bank  ', 'call the bank'],
    ['a  b', 'a  b'],
  ])('%j becomes %j', (raw, expected) => {
    expect(capturedText(raw)).toBe(expected);
  });
});

describe('statuses', () => {
  it.each([
    [null, 'new', null],
    ['new', 'new', null],
    ['in-progress', 'in-progress', 'cyan'],
    ['done', 'done', 'emerald'],
  ] as const)('%s shows as %s with accent %s', (stored, shown, accent) => {
    const status = statusOf({ itemStatus: stored });
    expect(status).toBe(shown);
    expect(statusAccent(status)).toBe(accent);
  });
});

describe('visibleItems', () => {
  it('applies removals and picked statuses over the cache, and undoes them', () => {
    const items = [entry('a'), entry('b'), entry('c')];
    let pending = withStatus(withRemoved(NO_PENDING, 'b', true), 'c', 'in-progress');
    expect(visibleItems(items, pending).map((i) => `${i.id}:${i.itemStatus}`)).toEqual(['a:new', 'c:in-progress']);
    pending = withStatus(withRemoved(pending, 'b', false), 'c', null);
    expect(visibleItems(items, pending)).toEqual(items);
  });
});
