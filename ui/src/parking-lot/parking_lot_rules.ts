// What the parking-lot panel decides on its own: what a typed line becomes, the work
// statuses it offers, and how its list reflects changes it has asked for but the cache
// has not confirmed yet.

import type { ItemStatus } from '../api/records';
import type { AccentName } from '../theme/tokens';
import type { ParkingLotEntry } from './parking_lot_cache';

/** The text to store for a typed line, or null when there is nothing but white space. */
export function capturedText(raw: string): string | null {
  const text = raw.trim();
  return text.length > 0 ? text : null;
}

export const STATUS_OPTIONS: ReadonlyArray<{ value: ItemStatus; label: string }> = [
  { value: 'new', label: 'New' },
  { value: 'in-progress', label: 'In Progress' },
  { value: 'done', label: 'Done' },
];

export function isItemStatus(value: string): value is ItemStatus {
  return STATUS_OPTIONS.some((option) => option.value === value);
}

/** An item that was never given a work status counts as new. */
export function statusOf(entry: Pick<ParkingLotEntry, 'itemStatus'>): ItemStatus {
  return entry.itemStatus ?? 'new';
}

/** The picker's accent: cyan while in progress, emerald when done, none (grey) otherwise. */
export function statusAccent(status: ItemStatus): AccentName | null {
  if (status === 'in-progress') return 'cyan';
  if (status === 'done') return 'emerald';
  return null;
}

/**
 * The rows shown: the cache, minus rows the user removed (completed or deleted) and with
 * the statuses the user picked, both applied at once while the command is on its way.
 */
export interface PendingChanges {
  removed: ReadonlySet<string>;
  statuses: ReadonlyMap<string, ItemStatus>;
}

export const NO_PENDING: PendingChanges = { removed: new Set(), statuses: new Map() };

export function visibleItems(items: readonly ParkingLotEntry[], pending: PendingChanges): ParkingLotEntry[] {
  return items
    .filter((item) => !pending.removed.has(item.id))
    .map((item) => {
      const status = pending.statuses.get(item.id);
      return status === undefined ? item : { ...item, itemStatus: status };
    });
}

export function withRemoved(pending: PendingChanges, id: string, removed: boolean): PendingChanges {
  const next = new Set(pending.removed);
  if (removed) next.add(id);
  else next.delete(id);
  return { ...pending, removed: next };
}

export function withStatus(pending: PendingChanges, id: string, status: ItemStatus | null): PendingChanges {
  const next = new Map(pending.statuses);
  if (status === null) next.delete(id);
  else next.set(id, status);
  return { ...pending, statuses: next };
}
