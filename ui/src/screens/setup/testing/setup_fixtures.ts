import type { InstalledApp } from '../../../api/records';
import type { ParkingLotEntry } from '../../../parking-lot/parking_lot_cache';

export function app(name: string, category: string | null = null, isBrowser = false): InstalledApp {
  return { name, identifier: name.toLowerCase(), path: `/usr/share/applications/${name}.desktop`, category, isBrowser };
}

export function browser(name: string): InstalledApp {
  return app(name, 'browser', true);
}

let nextId = 1;

export function entry(text: string, overrides: Partial<ParkingLotEntry> = {}): ParkingLotEntry {
  const id = `00000000-0000-4000-8000-${String(nextId++).padStart(12, '0')}`;
  return {
    id,
    text,
    timestamp: 1_767_600_000_000,
    status: 'OPEN',
    itemStatus: 'new',
    category: null,
    action: null,
    sessionId: null,
    tags: [],
    createdAt: '2026-01-05T08:00:00.000Z',
    updatedAt: '2026-01-05T08:00:00.000Z',
    ...overrides,
  };
}

export const nextSession = (text: string) => entry(text, { action: 'next-session' });
