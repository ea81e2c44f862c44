import type { StoreFault } from '../api/store_faults';
import type { AppCategory } from '../scoring/categories';
import type { BadgeDefinitionLike, CalibrationData, PermissionState, RecoveryData } from './records';

export type ScreenState = 'loading' | 'recovery' | 'not-calibrated' | 'idle' | 'session' | 'paused' | 'post-session';

export type PanelName =
  | 'calibration'
  | 'preSession'
  | 'reset'
  | 'parkingLot'
  | 'postSessionSummary'
  | 'sessionReflection'
  | 'parkingLotHarvest'
  | 'history';

export type NudgeType = 'friction' | 'focus-slipping';

/** Values the session setup starts with instead of its own; the user still confirms them. */
export interface SetupPrefill {
  mode?: 'Zen' | 'Flow' | 'Legend';
  minutes?: number;
  intention?: string;
}
export type BarMode = 'not-calibrated' | 'session' | 'paused' | 'idle';

export interface DelayGateState {
  isOpen: boolean;
  triggerName: string;
  triggerApp: string;
  category: AppCategory | '';
  delaySeconds: number;
  offenseNumber: number;
  message: string;
}

export interface BlockScreenState {
  isOpen: boolean;
  triggerName: string;
  triggerApp: string;
  triggerBrowser: string;
  category: AppCategory | '';
  offenseNumber: number;
  message: string;
  triggeredExtension: boolean;
  extensionMinutes: number;
}

export const CLOSED_DELAY_GATE: DelayGateState = Object.freeze({
  isOpen: false,
  triggerName: '',
  triggerApp: '',
  category: '',
  delaySeconds: 10,
  offenseNumber: 1,
  message: '',
});

export const CLOSED_BLOCK_SCREEN: BlockScreenState = Object.freeze({
  isOpen: false,
  triggerName: '',
  triggerApp: '',
  triggerBrowser: '',
  category: '',
  offenseNumber: 1,
  message: '',
  triggeredExtension: false,
  extensionMinutes: 0,
});

export interface PermissionGate {
  /** The one check at mount has answered. */
  checked: boolean;
  allGranted: boolean;
  state: PermissionState | null;
  setupCompleted: boolean;
  setupSkipped: boolean;
}

/** Everything the controller itself decides; companions keep their own state. */
export interface ControllerState<Badge extends BadgeDefinitionLike = BadgeDefinitionLike> {
  screen: ScreenState;
  panel: PanelName | null;
  endSessionPromptShown: boolean;
  nudge: { shown: boolean; type: NudgeType };
  flowCelebrationShown: boolean;
  delayGate: DelayGateState;
  blockScreen: BlockScreenState;
  badgeQueue: readonly Badge[];
  sharingBadge: Badge | null;
  devBadgePanelShown: boolean;
  streakAtRisk: boolean;
  /** Counts the global capture key's requests; the parking lot's input takes the focus on each. */
  captureRequests: number;
  /** The daily streak's current count, 0 when there is none. */
  streakCount: number;
  /** What the session setup opens filled in with (`quorvin start --mode ...`); null from the bar. */
  setupPrefill: SetupPrefill | null;
  permissions: PermissionGate;
  recoveryData: RecoveryData | null;
  calibration: CalibrationData | null;
  whitelistedApps: readonly string[];
  whitelistedDomains: readonly string[];
  initialElapsedSeconds: number;
  offenseCount: number;
  lastWhitelistedApp: string | null;
  /** The last whitelisted site seen in this session, and the browser that showed it. */
  lastWhitelistedTab: { browser: string; domain: string } | null;
  /** A save the store refused for a reason the user can act on; shown until dismissed. */
  storeFault: StoreFault | null;
  /** The recovery prompt was answered and its command has not come back yet. */
  recoveryAnswerPending: boolean;
}

export function initialControllerState<Badge extends BadgeDefinitionLike>(): ControllerState<Badge> {
  return {
    screen: 'loading',
    panel: null,
    endSessionPromptShown: false,
    nudge: { shown: false, type: 'friction' },
    flowCelebrationShown: false,
    delayGate: CLOSED_DELAY_GATE,
    blockScreen: CLOSED_BLOCK_SCREEN,
    badgeQueue: [],
    sharingBadge: null,
    devBadgePanelShown: false,
    streakAtRisk: false,
    streakCount: 0,
    setupPrefill: null,
    captureRequests: 0,
    permissions: { checked: false, allGranted: false, state: null, setupCompleted: false, setupSkipped: false },
    recoveryData: null,
    calibration: null,
    whitelistedApps: [],
    whitelistedDomains: [],
    initialElapsedSeconds: 0,
    offenseCount: 0,
    lastWhitelistedApp: null,
    lastWhitelistedTab: null,
    storeFault: null,
    recoveryAnswerPending: false,
  };
}

/**
 * The setup screen holds back only the calibration panel: any other panel the user opens
 * is drawn in its place, and the setup comes back when that panel closes.
 */
export function isPermissionSetupShown(state: Pick<ControllerState, 'permissions' | 'screen' | 'panel'>): boolean {
  const p = state.permissions;
  return (
    p.checked &&
    !p.allGranted &&
    !p.setupCompleted &&
    !p.setupSkipped &&
    state.screen !== 'loading' &&
    state.screen !== 'recovery' &&
    (state.panel === null || state.panel === 'calibration')
  );
}

/** A panel opened from the prompt (the setup wizard, the parking lot) is drawn in its place. */
export function isRecoveryPromptShown(state: Pick<ControllerState, 'screen' | 'recoveryData' | 'panel'>): boolean {
  return state.screen === 'recovery' && state.recoveryData !== null && state.panel === null;
}

export function barMode(screen: ScreenState): BarMode {
  if (screen === 'not-calibrated' || screen === 'session' || screen === 'paused') return screen;
  return 'idle';
}
