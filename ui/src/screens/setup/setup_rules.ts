// The setup wizard's rules, free of React so that each can be checked by a table of cases.

import type { InstalledApp } from '../../api/records';
import type { StartSessionConfig } from '../../controller/controller_types';
import type { ParkingLotEntry } from '../../parking-lot/parking_lot_cache';
import type { SessionMode } from '../../scoring/types';

export type SessionType = 'deep' | 'parking-lot' | 'admin';

/** Everything the wizard hands over when the user starts the session. */
export interface SetupResult {
  sessionType: SessionType;
  /** Texts of the chosen parking-lot items; empty unless the type is "parking-lot". */
  selectedParkingLotItems: string[];
  intention: string;
  mode: SessionMode;
  /** Minutes. */
  duration: number;
  whitelistedApps: string[];
  /** A browser name, "None", or empty when none was chosen. */
  whitelistedBrowser: string;
  /** The non-blank domain entries, exactly as typed. */
  whitelistedTabs: string[];
  systemChecksComplete: false;
  emotionalGrounding: number;
  preparationMinutes: number;
  preparationChecklist: string[];
}

export interface SessionTypeChoice {
  type: SessionType;
  title: string;
  description: string;
}

const SESSION_TYPES: readonly SessionTypeChoice[] = [
  { type: 'deep', title: 'Deep Session', description: 'Focused work with full tracking' },
  { type: 'parking-lot', title: 'Parking Lot Session', description: 'Tackle queued tasks (skips whitelist)' },
  { type: 'admin', title: 'Administrative Session', description: 'Email, meetings, coordination work' },
];

export const MODES: readonly SessionMode[] = ['Zen', 'Flow', 'Legend'];
export const MAX_PARKING_LOT_ITEMS = 3;
export const DURATION = { min: 5, max: 90, step: 5, initial: 25, marks: [5, 25, 45, 90] } as const;
export const GROUNDING = { min: 1, max: 10, initial: 5 } as const;
export const PREPARATION_MINUTES = [1, 2, 3, 5] as const;
export const INITIAL_PREPARATION_MINUTES = 3;
export const PREPARATION_ACTIONS = [
  'Bathroom break',
  'Coffee & drinks',
  'Snacks',
  'Books / notebooks',
  'Quick phone call',
  'Deep breathing',
  'Meditation',
  'Stretch',
] as const;

export const DOMAIN_FIELDS = { initial: 3, max: 5 } as const;
/** Example hosts: an AI assistant, an online document editor, a code-hosting site. */
export const DOMAIN_PLACEHOLDERS = ['chat.openai.com', 'docs.google.com', 'github.com'] as const;
export const APP_LIST_LIMIT = 8;
export const NO_BROWSER = 'None';

/** Step total: the parking-lot session type (and its extra count) exists only when items wait. */
export function stepTotal(parkingLotCount: number): number {
  return parkingLotCount > 0 ? 6 : 5;
}

export function offeredSessionTypes(parkingLotCount: number): readonly SessionTypeChoice[] {
  return parkingLotCount > 0 ? SESSION_TYPES : SESSION_TYPES.filter((choice) => choice.type !== 'parking-lot');
}

/** Texts of the open items marked for the next session, each once, all of them (even past 3). */
export function initialParkingLotSelection(entries: readonly ParkingLotEntry[]): string[] {
  const texts: string[] = [];
  for (const entry of entries) {
    if (entry.action === 'next-session' && entry.status === 'OPEN' && !texts.includes(entry.text)) {
      texts.push(entry.text);
    }
  }
  return texts;
}

/** Removes a chosen text, or adds it only while fewer than three are chosen. */
export function toggleParkingLotItem(selected: readonly string[], text: string): string[] {
  if (selected.includes(text)) return selected.filter((t) => t !== text);
  return selected.length < MAX_PARKING_LOT_ITEMS ? [...selected, text] : [...selected];
}

export function toggleName(list: readonly string[], name: string): string[] {
  return list.includes(name) ? list.filter((n) => n !== name) : [...list, name];
}

/**
 * The browser the scan proposes. A choice already made (by hand, or by an earlier scan) stays;
 * otherwise Chrome in any spelling, then Safari, then whatever was found first.
 */
export function chooseBrowser(browsers: readonly InstalledApp[], current: string): string {
  if (current !== '' || browsers.length === 0) return current;
  const named = (fragment: string) => browsers.find((b) => b.name.toLowerCase().includes(fragment));
  return (named('chrome') ?? named('safari') ?? browsers[0]).name;
}

/** The first eight applications whose name contains the search text (any case); all when blank. */
export function filterApps(apps: readonly InstalledApp[], search: string): InstalledApp[] {
  const needle = search.toLowerCase();
  const matching = search.trim() === '' ? apps : apps.filter((app) => app.name.toLowerCase().includes(needle));
  return matching.slice(0, APP_LIST_LIMIT);
}

const CATEGORY_ICONS: Readonly<Record<string, string>> = {
  browser: '🌐',
  editor: '⌘',
  communication: '💬',
  design: '◆',
  productivity: '📝',
  office: '📄',
  media: '🎵',
  terminal: '▶',
};

export function appCategoryIcon(category: string | null | undefined): string {
  return (category && Object.prototype.hasOwnProperty.call(CATEGORY_ICONS, category) && CATEGORY_ICONS[category]) || '●';
}

/** Domain entries as typed: only the blank ones are dropped (the monitor compares them as given). */
export function cleanDomains(entries: readonly string[]): string[] {
  return entries.filter((entry) => entry.trim() !== '');
}

export interface DomainExample {
  entry: string;
  allowed: string[];
  refused: string;
}

/** The worked example under the domain fields, built from the first filled entry. */
export function domainExample(entries: readonly string[]): DomainExample | null {
  const entry = cleanDomains(entries)[0];
  if (entry === undefined) return null;
  return {
    entry,
    allowed: [`https://${entry}/any/path/here`, `https://${entry}/app/12345`],
    refused: `https://another-site.com/${entry}`,
  };
}

export interface StepState {
  step: number;
  sessionType: SessionType;
  intention: string;
  selectedCount: number;
}

/** Whether NEXT may be pressed; on the last step the session starts only through "Start Now". */
export function canAdvance(state: StepState): boolean {
  switch (state.step) {
    case 2:
      return state.sessionType === 'parking-lot' ? state.selectedCount > 0 : state.intention.trim() !== '';
    case 5:
      return false;
    default:
      return true;
  }
}

/** Where NEXT leads: deep and administrative sessions pass through the configuring sequence. */
export function nextStep(step: number, sessionType: SessionType): number | 'configure' {
  if (step === 2) return sessionType === 'parking-lot' ? 5 : 'configure';
  return Math.min(step + 1, 5);
}

export function previousStep(step: number, sessionType: SessionType): number {
  if (step === 5 && sessionType === 'parking-lot') return 2;
  return Math.max(step - 1, 1);
}

/** Whole minutes, a colon and two-digit seconds: 180 → "3:00", 5 → "0:05". */
export function formatCountdown(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export const CONFIGURING_CHECKLIST = [
  { label: 'Scanning applications', at: 40 },
  { label: 'Detecting browsers', at: 70 },
  { label: 'Configuring interventions', at: 85 },
  { label: 'Preparing blockers', at: 100 },
] as const;

export const MODE_EMBLEMS: Record<SessionMode, string> = { Legend: '⚔️', Flow: '🌊', Zen: '🧘' };

export const MODE_PROMISES: Record<SessionMode, string> = {
  Legend: 'Full blocking enabled. No escape routes. Maximum focus.',
  Flow: 'Delay gates active. Gentle redirection when distracted.',
  Zen: 'Soft nudges only. Freedom to explore with awareness.',
};

export interface WizardValues {
  sessionType: SessionType;
  selectedParkingLotItems: readonly string[];
  intention: string;
  mode: SessionMode;
  duration: number;
  whitelistedApps: readonly string[];
  browser: string;
  domainEntries: readonly string[];
  preparationMinutes: number;
  preparationActions: readonly string[];
  emotionalGrounding: number;
}

/**
 * What completion hands over. A parking-lot session asks for no intention, mode, duration or
 * whitelist, so whatever an abandoned deep-session path left in those fields is not carried over.
 */
export function buildSetupResult(values: WizardValues): SetupResult {
  const common = {
    sessionType: values.sessionType,
    systemChecksComplete: false as const,
    emotionalGrounding: values.emotionalGrounding,
    preparationMinutes: values.preparationMinutes,
    preparationChecklist: [...values.preparationActions],
  };
  if (values.sessionType === 'parking-lot') {
    return {
      ...common,
      selectedParkingLotItems: [...values.selectedParkingLotItems],
      intention: '',
      mode: 'Zen',
      duration: DURATION.initial,
      whitelistedApps: [],
      whitelistedBrowser: '',
      whitelistedTabs: [],
    };
  }
  return {
    ...common,
    selectedParkingLotItems: [],
    intention: values.intention,
    mode: values.mode,
    duration: values.duration,
    whitelistedApps: [...values.whitelistedApps],
    whitelistedBrowser: values.browser,
    whitelistedTabs: cleanDomains(values.domainEntries),
  };
}

/** The host's renaming of a setup result into the controller's start configuration. */
export function toStartSessionConfig(result: SetupResult, parkingLot: readonly ParkingLotEntry[]): StartSessionConfig {
  const parkingLotItemIds: string[] = [];
  for (const text of result.selectedParkingLotItems) {
    for (const entry of parkingLot) {
      if (entry.text === text && !parkingLotItemIds.includes(entry.id)) parkingLotItemIds.push(entry.id);
    }
  }
  return {
    mode: result.mode,
    durationMinutes: result.duration,
    intention: result.intention,
    sessionType: result.sessionType,
    whitelistedApps: [...result.whitelistedApps],
    whitelistedDomains: [...result.whitelistedTabs],
    parkingLotItemIds,
  };
}
