// The records exchanged with the native side, as the commands send and receive them.
// Keys are camel case except PermissionDetail, which keeps its native snake-case keys.

export type SessionMode = 'Zen' | 'Flow' | 'Legend';
export type VictoryLevel = 'Minimum' | 'Good' | 'Legend' | 'Missed';
export type EndReason = 'mission_complete' | 'stopping_early' | 'pulled_away';
export type TimelineState = 'flow' | 'working' | 'distracted' | 'reset';

export interface TimelineBlock {
  /** Minute offset from the session start. */
  start: number;
  end: number;
  state: TimelineState;
}

export interface WhitelistedApp {
  appName: string;
  purpose?: string | null;
}

export interface WhitelistedTab {
  url: string;
  title: string;
  purpose?: string | null;
}

export interface DistractionEvent {
  /** Milliseconds since the session start. */
  timestamp: number;
  type: string;
}

export interface InterventionEvent {
  timestamp: number;
  type: string;
}

export interface SessionRecord {
  sessionId: string;
  /** ISO-8601 UTC with milliseconds. */
  startedAt: string;
  endedAt: string | null;
  plannedDurationMinutes: number;
  actualDurationMinutes: number | null;
  mode: SessionMode;
  intention: string | null;
  victoryLevel: VictoryLevel | null;
  flowEfficiency: number | null;
  longestStreakMinutes: number;
  distractionAttempts: number;
  interventionsUsed: number;
  endReason: EndReason | null;
  endSubReason: string | null;
  timelineBlocks: TimelineBlock[];
  distractionEvents: DistractionEvent[];
  interventionEvents: InterventionEvent[];
  whitelistedApps: WhitelistedApp[];
  whitelistedTabs: WhitelistedTab[];
}

export interface CalibrationData {
  /** Workday date, YYYY-MM-DD. */
  date: string;
  calibrationScore: number;
  sleepHours: number;
  sleepQuality: number;
  emotionalResidue: number;
  emotionalState: string;
  distractions: string[];
  /** Milliseconds since the epoch; 0 lets the native side stamp the save time. */
  timestamp: number;
}

export interface ReflectionObject {
  sessionId: string;
  whatWentWell: string;
  frictionNotes: string | null;
  /** 1 to 5. */
  closingEnergy: number;
  skipped: boolean;
  /** Required on input but not stored; on output the moment of reading. */
  createdAt: string;
}

export interface UserData {
  email: string | null;
  firstName: string | null;
  operatorName: string | null;
  defaultMode: string;
}

export interface UserUpdate {
  email?: string | null;
  firstName?: string | null;
  operatorName?: string | null;
  defaultMode?: string | null;
}

export interface RecoveryData {
  sessionId: string;
  startedAt: string;
  plannedDurationMinutes: number;
  mode: SessionMode;
  intention: string | null;
  elapsedSeconds: number;
  bandwidthAtPause: number | null;
  whitelistedApps: string[];
  whitelistedTabs: string[];
}

export type ParkingLotStatus = 'OPEN' | 'COMPLETED' | 'DELETED';
export type ItemStatus = 'new' | 'in-progress' | 'done';
export type ItemCategory = 'task' | 'idea' | 'reminder' | 'distraction';
export type ItemAction = 'next-session' | 'keep' | 'delete';

export interface ParkingLotItem {
  id: string;
  text: string;
  /** Creation time, milliseconds since the epoch. */
  timestamp: number;
  status: ParkingLotStatus;
  itemStatus: ItemStatus | null;
  category: ItemCategory | null;
  tags: string[];
  action: ItemAction | null;
  sessionId: string | null;
  resolvedAt: string | null;
}

/** Absent or null keys leave the stored value unchanged. */
export interface ParkingLotItemUpdate {
  text?: string | null;
  status?: ParkingLotStatus | null;
  itemStatus?: ItemStatus | null;
  category?: ItemCategory | null;
  tags?: string[] | null;
  action?: ItemAction | null;
  sessionId?: string | null;
  resolvedAt?: string | null;
}

// Telemetry

export interface ActiveAppInfo {
  appName: string;
  bundleId: string | null;
  windowTitle: string | null;
  /** The moment of the sample, milliseconds since the epoch. */
  activeSince: number;
}

export interface BrowserTabInfo {
  browser: string;
  url: string | null;
  title: string | null;
  domain: string | null;
}

export type TelemetryEventType =
  | 'app_switch'
  | 'non_whitelisted_app'
  | 'tab_switch'
  | 'non_whitelisted_domain'
  | 'return_to_whitelisted'
  | 'session_start'
  | 'session_end'
  | 'intervention_triggered'
  | 'intervention_dismissed';

export interface TelemetryEvent {
  id: string;
  sessionId: string;
  eventType: TelemetryEventType;
  timestamp: number;
  appInfo: ActiveAppInfo | null;
  browserTab: BrowserTabInfo | null;
  metadata: string | null;
}

/** Event names the monitor emits; each payload is a TelemetryEvent. */
export const TELEMETRY_EVENTS = {
  appSwitch: 'telemetry:app-switch',
  nonWhitelistedApp: 'telemetry:non-whitelisted-app',
  tabSwitch: 'telemetry:tab-switch',
  nonWhitelistedDomain: 'telemetry:non-whitelisted-domain',
  returnToWhitelisted: 'telemetry:return-to-whitelisted',
  sessionStart: 'telemetry:session-start',
  sessionEnd: 'telemetry:session-end',
  interventionTriggered: 'telemetry:intervention-triggered',
  anyEvent: 'telemetry:event',
} as const;

export interface SessionTelemetryStats {
  appSwitches: number;
  nonWhitelistedSwitches: number;
  tabSwitches: number;
  nonWhitelistedDomains: number;
  timeInWhitelisted: number;
  timeInNonWhitelisted: number;
  /** Application name to count. */
  appUsage: Record<string, number>;
  /** Domain to visit count. */
  domainVisits: Record<string, number>;
}

export interface InstalledApp {
  name: string;
  identifier: string;
  path: string;
  category: string | null;
  isBrowser: boolean;
}

// Badges

export interface UserBadge {
  id: string;
  badgeId: string;
  unlockedAt: number;
  sessionId: string | null;
  /** JSON text of the SessionStatsForBadges that caused the unlock. */
  metadata: string | null;
}

export type StreakType = 'daily' | 'zen_daily' | 'flow_daily' | 'legend_daily' | 'weekly';

export interface Streak {
  id: string;
  streakType: string;
  currentCount: number;
  longestCount: number;
  lastActivityDate: string | null;
  startedAt: number | null;
  updatedAt: number;
}

export interface BadgeProgress {
  badgeId: string;
  currentValue: number;
  targetValue: number;
  updatedAt: number;
}

export interface SessionStatsForBadges {
  sessionId: string;
  mode: string;
  durationMinutes: number;
  finalBandwidth: number;
  distractionCount: number;
  delayGatesShown: number;
  delayGatesReturned: number;
  blocksShown: number;
  extensionsSurvived: number;
  totalPenalties: number;
  totalBonuses: number;
  completed: boolean;
  quitEarly: boolean;
}

export interface BadgeEvaluationResult {
  unlocked: UserBadge[];
  progressUpdates: BadgeProgress[];
  streakUpdates: Streak[];
}

// Permissions

export type PermissionStatus = 'granted' | 'denied' | 'unknown' | 'not_required';
export type PermissionKind = 'accessibility' | 'screen_recording' | 'automation';

export interface PermissionDetail {
  permission_type: PermissionKind;
  status: PermissionStatus;
  required: boolean;
  description: string;
}

/** Which backend watches the desktop (Wayland), and what it needs from the user. */
export interface MonitorStatus {
  /** "x11", "wlroots", "kwin", "gnome", "macos", or "none". */
  backend: string;
  state: 'ready' | 'needs_step' | 'unavailable';
  explanation: string;
  /** The command the setup screen's one button runs, with its label; null without a step. */
  stepAction: string | null;
  stepLabel: string | null;
}

export interface PermissionState {
  platform: string;
  allGranted: boolean;
  permissions: PermissionDetail[];
  instructions: string | null;
  /** On Wayland only. */
  monitor?: MonitorStatus;
}
