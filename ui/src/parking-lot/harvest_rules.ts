// Sorting a session's parked items afterwards: which items are offered, the decision each
// one gets (with its defaults), and applying the decisions one by one.

import type { ItemAction, ItemCategory } from '../api/records';
import type { AccentName } from '../theme/tokens';
import type { ParkingLotCache, ParkingLotEntry } from './parking_lot_cache';

export const HARVEST_CATEGORIES: readonly ItemCategory[] = ['task', 'idea', 'reminder', 'distraction'];

export const HARVEST_TAGS: readonly string[] = ['urgent', 'follow-up', 'research', 'creative', 'admin', 'personal'];

export interface HarvestActionOption {
  value: ItemAction;
  label: string;
  tooltip: string;
  /** Shown under the buttons while this action is chosen. */
  chosenLine: string;
  accent: AccentName;
}

export const HARVEST_ACTIONS: readonly HarvestActionOption[] = [
  {
    value: 'next-session',
    label: 'Add to Next Session',
    tooltip: "Auto-show in next session's parking lot selection",
    chosenLine: 'Will auto-appear in next session',
    accent: 'emerald',
  },
  {
    value: 'keep',
    label: 'Keep in List',
    tooltip: 'Keep available in parking lot (manual selection)',
    chosenLine: 'Stays available for manual selection',
    accent: 'cyan',
  },
  {
    value: 'delete',
    label: 'Delete',
    tooltip: 'Permanently remove from parking lot',
    chosenLine: 'Will be removed permanently',
    accent: 'red',
  },
];

export function categoryLabel(category: string): string {
  return category.charAt(0).toUpperCase() + category.slice(1);
}

export interface HarvestDecision {
  id: string;
  category: ItemCategory;
  tags: string[];
  action: ItemAction;
}

/** The decisions the user has touched, by item id; untouched items take the defaults. */
export type HarvestDrafts = Readonly<Record<string, Omit<HarvestDecision, 'id'>>>;

export const DEFAULT_DECISION: Omit<HarvestDecision, 'id'> = { category: 'task', tags: [], action: 'keep' };

export function decisionFor(drafts: HarvestDrafts, id: string): HarvestDecision {
  const draft = Object.prototype.hasOwnProperty.call(drafts, id) ? drafts[id] : DEFAULT_DECISION;
  return { id, category: draft.category, tags: [...draft.tags], action: draft.action };
}

function withDecision(drafts: HarvestDrafts, decision: HarvestDecision): HarvestDrafts {
  const { id, ...rest } = decision;
  return { ...drafts, [id]: rest };
}

export function chooseCategory(drafts: HarvestDrafts, id: string, category: ItemCategory): HarvestDrafts {
  return withDecision(drafts, { ...decisionFor(drafts, id), category });
}

/** A second click on a tag takes it off again; tags keep the order they were chosen in. */
export function toggleTag(drafts: HarvestDrafts, id: string, tag: string): HarvestDrafts {
  const decision = decisionFor(drafts, id);
  const tags = decision.tags.includes(tag) ? decision.tags.filter((t) => t !== tag) : [...decision.tags, tag];
  return withDecision(drafts, { ...decision, tags });
}

export function chooseAction(drafts: HarvestDrafts, id: string, action: ItemAction): HarvestDrafts {
  return withDecision(drafts, { ...decisionFor(drafts, id), action });
}

/** One decision per listed item, in list order. */
export function harvestDecisions(items: readonly Pick<ParkingLotEntry, 'id'>[], drafts: HarvestDrafts): HarvestDecision[] {
  return items.map((item) => decisionFor(drafts, item.id));
}

/**
 * The items offered for a session: those captured during it. Without a session id every
 * open item is offered.
 */
export function harvestItems(items: readonly ParkingLotEntry[], sessionId: string | null): ParkingLotEntry[] {
  return sessionId === null ? [...items] : items.filter((item) => item.sessionId === sessionId);
}

/** The cache operations a harvest needs; the page's `ParkingLotCache` provides them. */
export type HarvestCommands = Pick<ParkingLotCache, 'refresh' | 'update' | 'delete'>;

export interface HarvestOutcome {
  applied: HarvestDecision[];
  /** The decision that failed and why; null when all went through. */
  failed: { decision: HarvestDecision; error: unknown } | null;
  /** Decisions after the failed one, left untouched. */
  notApplied: HarvestDecision[];
}

/**
 * Applies the decisions in order and stops at the first failure: what went through before
 * it stays, nothing after it is tried. The cache is refreshed once more at the end.
 */
export async function applyHarvest(decisions: readonly HarvestDecision[], commands: HarvestCommands): Promise<HarvestOutcome> {
  const applied: HarvestDecision[] = [];
  let failed: HarvestOutcome['failed'] = null;
  for (const decision of decisions) {
    try {
      if (decision.action === 'delete') await commands.delete(decision.id);
      else await commands.update(decision.id, { category: decision.category, tags: decision.tags, action: decision.action });
      applied.push(decision);
    } catch (error) {
      failed = { decision, error };
      break;
    }
  }
  // The cache logs and survives its own refresh failures; the outcome stands either way.
  await commands.refresh().catch(() => undefined);
  const notApplied = failed ? decisions.slice(applied.length + 1) : [];
  return { applied, failed, notApplied };
}
