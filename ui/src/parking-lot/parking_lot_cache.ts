import type { Logger } from '../ports';
import type { ParkingLotItem, ParkingLotItemUpdate } from '../api/records';

export interface ParkingLotCommands {
  getActiveParkingLotItems(): Promise<ParkingLotItem[]>;
  getNextSessionItems(): Promise<ParkingLotItem[]>;
  addParkingLotItem(text: string): Promise<ParkingLotItem>;
  updateParkingLotItem(id: string, updates: ParkingLotItemUpdate): Promise<unknown>;
  deleteParkingLotItem(id: string): Promise<unknown>;
}

/** What screens see of a stored item. */
export interface ParkingLotEntry {
  id: string;
  text: string;
  timestamp: number;
  status: ParkingLotItem['status'];
  itemStatus: ParkingLotItem['itemStatus'];
  category: ParkingLotItem['category'];
  action: ParkingLotItem['action'];
  sessionId: string | null;
  tags: string[];
  createdAt: string;
  updatedAt: string;
}

function isoOrEmpty(ms: number): string {
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? '' : date.toISOString();
}

export function toEntry(item: ParkingLotItem): ParkingLotEntry {
  const createdAt = isoOrEmpty(item.timestamp);
  return {
    id: item.id,
    text: item.text,
    timestamp: item.timestamp,
    status: item.status,
    itemStatus: item.itemStatus,
    category: item.category,
    action: item.action,
    sessionId: item.sessionId,
    tags: Array.isArray(item.tags) ? item.tags : [],
    createdAt,
    updatedAt: createdAt,
  };
}

/** The page's one list of open parking-lot items, shared by every screen. */
export class ParkingLotCache {
  private items: readonly ParkingLotEntry[] = [];
  private listeners = new Set<() => void>();

  constructor(
    private readonly commands: ParkingLotCommands,
    private readonly logger: Logger,
  ) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** The cache as of the last completed refresh; issues no command. */
  read(): readonly ParkingLotEntry[] {
    return this.items;
  }

  /** Replaces the cache; a failed refresh keeps the previous items. */
  async refresh(): Promise<readonly ParkingLotEntry[]> {
    try {
      const items = await this.commands.getActiveParkingLotItems();
      this.items = (Array.isArray(items) ? items : []).map(toEntry);
      for (const listener of this.listeners) listener();
    } catch (error) {
      this.logger.error('Failed to refresh parking lot cache:', error);
    }
    return this.items;
  }

  async add(text: string): Promise<ParkingLotEntry> {
    const item = await this.commands.addParkingLotItem(text);
    await this.refresh();
    return toEntry(item);
  }

  async update(id: string, changes: ParkingLotItemUpdate): Promise<void> {
    await this.commands.updateParkingLotItem(id, changes);
    await this.refresh();
  }

  editText(id: string, text: string): Promise<void> {
    return this.update(id, { text });
  }

  setStatus(id: string, itemStatus: NonNullable<ParkingLotItem['itemStatus']>): Promise<void> {
    return this.update(id, { itemStatus });
  }

  complete(id: string): Promise<void> {
    return this.update(id, { status: 'COMPLETED', itemStatus: 'done' });
  }

  async delete(id: string): Promise<void> {
    await this.commands.deleteParkingLotItem(id);
    await this.refresh();
  }

  async nextSessionItems(): Promise<ParkingLotEntry[]> {
    const items = await this.commands.getNextSessionItems();
    return (Array.isArray(items) ? items : []).map(toEntry);
  }
}
