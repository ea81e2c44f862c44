import type { StartupFacts } from './startup_facts';
import type { StoreFault } from '../api/store_faults';
import type { Unsubscribe } from '../api/transport';
import type { QuorvinApi } from '../api/quorvin_api';
import type { ParkingLotEntry } from '../parking-lot/parking_lot_cache';
import type { BandwidthView } from '../scoring/bandwidth_engine';
import type { PlatformKind } from '../scoring/platform';
import type { TelemetryCounters } from '../scoring/telemetry_stats';
import type { SessionMode } from '../scoring/types';
import type { BarMode, ControllerState } from './controller_state';
import type { Clock, ListenFn, Logger, Scheduler } from '../ports';
import type { BadgeDefinitionLike, SessionRecord } from './records';
import type { TimerView } from './session_timer';

/** The commands the controller and its companions use. */
export type ControllerApi = Pick<
  QuorvinApi,
  | 'saveCalibration'
  | 'loadCalibration'
  | 'saveSession'
  | 'generateUuid'
  | 'saveRecoveryData'
  | 'getRecoveryData'
  | 'clearRecoveryData'
  | 'resizeWindow'
  | 'setAlwaysOnTop'
  | 'startTelemetryMonitor'
  | 'stopTelemetryMonitor'
  | 'saveTelemetryStats'
  | 'focusApp'
  | 'minimizeApp'
  | 'closeBrowserTab'
  | 'activateBrowserTab'
  | 'initBadges'
  | 'checkStreakAtRisk'
  | 'getStreak'
  | 'evaluateBadgesForSession'
  | 'checkPermissions'
  | 'getActiveParkingLotItems'
  | 'getNextSessionItems'
  | 'addParkingLotItem'
  | 'updateParkingLotItem'
  | 'deleteParkingLotItem'
>;

export interface ControllerDeps<Badge extends BadgeDefinitionLike = BadgeDefinitionLike> {
  api: ControllerApi;
  /** The shell's own always-on-top operation, used once at mount; the command otherwise. */
  shell?: { setAlwaysOnTop(onTop: boolean): Promise<void> };
  listen: ListenFn;
  clock: Clock;
  scheduler: Scheduler;
  logger: Logger;
  /** The page's badge catalogue; unlocked ids without an entry are dropped. */
  findBadge?: (id: string) => Badge | undefined;
  /** Called after a badge evaluation so the badge collection can reload. */
  onBadgesEvaluated?: () => void;
  platform?: PlatformKind;
  /** Reports every command the store refused for want of space, a writable folder or its file. */
  onStoreFault?: (handler: (fault: StoreFault) => void) => Unsubscribe;
  /** What the shell read for the first screen before the page loaded (see startup_facts.ts). */
  startup?: StartupFacts | null;
}

/** What the setup screen reports when the user starts a session. */
export interface StartSessionConfig {
  mode: SessionMode;
  durationMinutes: number;
  intention?: string | null;
  whitelistedApps: readonly string[];
  whitelistedDomains: readonly string[];
  sessionType?: string;
  parkingLotItemIds?: readonly string[];
}

export interface RitualReport {
  ritualType: string;
  plannedDuration: number;
  actualDuration: number;
  wasSkipped: boolean;
}

/** The immutable snapshot renderers read. */
export interface ControllerView<Badge extends BadgeDefinitionLike = BadgeDefinitionLike> extends ControllerState<Badge> {
  barMode: BarMode;
  permissionSetupShown: boolean;
  /** The interrupted-session prompt is drawn (no panel opened over it). */
  recoveryPromptShown: boolean;
  /** The post-session panels wait while a badge notification or the share modal shows. */
  panelHiddenByBadges: boolean;
  /** The calibration panel is not drawn under the permission setup. */
  calibrationHiddenByPermissionSetup: boolean;
  startingBandwidth: number;
  bandwidth: BandwidthView;
  timer: TimerView;
  stats: Readonly<TelemetryCounters>;
  sessionId: string | null;
  sessionMode: SessionMode;
  currentSession: SessionRecord | null;
  parkingLot: readonly ParkingLotEntry[];
  nextSessionItems: readonly ParkingLotEntry[];
  /** The bonus "Return to Work" on a delay gate applies in this session's mode. */
  delayGateBonus: number;
}

