import { describe, expect, it, vi } from 'vitest';
import type { ParkingLotEntry } from './parking_lot_cache';
import {
  applyHarvest,
  chooseAction,
  chooseCategory,
  harvestDecisions,
  harvestItems,
  toggleTag,
  type HarvestCommands,
  type HarvestDecision,
} from './harvest_rules';

const entry = (id: string, sessionId: string | null): ParkingLotEntry => ({
  id,
  text: id,
  timestamp: 0,
  status: 'OPEN',
  itemStatus: 'new',
  category: null,
  action: null,
  sessionId,
  tags: [],
  createdAt: '1970-01-01T00:00:00.000Z',
  updatedAt: '1970-01-01T00:00:00.000Z',
});

describe('decisions', () => {
  it('gives untouched items the defaults, in list order', () => {
    expect(harvestDecisions([{ id: 'b' }, { id: 'a' }], {})).toEqual([
      { id: 'b', category: 'task', tags: [], action: 'keep' },
      { id: 'a', category: 'task', tags: [], action: 'keep' },
    ]);
  });

  it('keeps the other choices when one changes, and tags in the order chosen', () => {
    let drafts = toggleTag({}, 'a', 'research');
    drafts = toggleTag(drafts, 'a', 'urgent');
    drafts = chooseAction(drafts, 'a', 'next-session');
    drafts = chooseCategory(drafts, 'a', 'idea');
    expect(harvestDecisions([{ id: 'a' }], drafts)).toEqual([
      { id: 'a', category: 'idea', tags: ['research', 'urgent'], action: 'next-session' },
    ]);
  });

  it('takes a tag off at the second click', () => {
    const drafts = toggleTag(toggleTag({}, 'a', 'urgent'), 'a', 'urgent');
    expect(harvestDecisions([{ id: 'a' }], drafts)[0].tags).toEqual([]);
  });
});

describe('harvestItems', () => {
  const items = [entry('a', 's1'), entry('b', null), entry('c', 's2'), entry('d', 's1')];
  it.each([
    ['s1', ['a', 'd']],
    ['s3', []],
    [null, ['a', 'b', 'c', 'd']],
  ])('session %s offers %j', (sessionId, ids) => {
    expect(harvestItems(items, sessionId).map((i) => i.id)).toEqual(ids);
  });
});

describe('applyHarvest', () => {
  const decisions: HarvestDecision[] = [
    { id: 'a', category: 'idea', tags: ['urgent'], action: 'next-session' },
    { id: 'b', category: 'task', tags: [], action: 'delete' },
    { id: 'c', category: 'reminder', tags: [], action: 'keep' },
  ];

  function commands() {
    const calls: string[] = [];
    const fake = {
      update: vi.fn(async (id: string) => {
        calls.push(`update ${id}`);
      }),
      delete: vi.fn(async (id: string) => {
        calls.push(`delete ${id}`);
      }),
      refresh: vi.fn(async () => {
        calls.push('refresh');
        return [];
      }),
    };
    return { fake, calls, commands: fake as unknown as HarvestCommands };
  }

  it('updates with exactly category, tags and action, deletes what is marked so, then refreshes', async () => {
    const { fake, calls, commands: c } = commands();
    const outcome = await applyHarvest(decisions, c);
    expect(calls).toEqual(['update a', 'delete b', 'update c', 'refresh']);
    expect(fake.update).toHaveBeenCalledWith('a', { category: 'idea', tags: ['urgent'], action: 'next-session' });
    expect(outcome).toEqual({ applied: decisions, failed: null, notApplied: [] });
  });

  it('stops at a failure: earlier decisions stay applied, later ones are not tried', async () => {
    const { fake, calls, commands: c } = commands();
    fake.delete.mockRejectedValueOnce('Failed to delete parking lot item: database is locked');
    const outcome = await applyHarvest(decisions, c);
    expect(calls).toEqual(['update a', 'refresh']);
    expect(outcome.applied.map((d) => d.id)).toEqual(['a']);
    expect(outcome.failed).toEqual({ decision: decisions[1], error: 'Failed to delete parking lot item: database is locked' });
    expect(outcome.notApplied.map((d) => d.id)).toEqual(['c']);
  });
});
