import type {
  BadgeEvaluationResult,
  CalibrationData,
  InstalledApp,
  ParkingLotItem,
  ParkingLotItemUpdate,
  MonitorStatus,
  PermissionState,
  RecoveryData,
  ReflectionObject,
  SessionRecord,
  SessionStatsForBadges,
  SessionTelemetryStats,
  Streak,
  TelemetryEvent,
  UserBadge,
  UserData,
  UserUpdate,
} from './records';
import type { Transport } from './transport';

/** One method per native command. Every promise rejects with the command's error string. */
export interface QuorvinApi {
  // Calibration, workday, sessions, reflections, recovery, user
  saveCalibration(data: CalibrationData): Promise<null>;
  loadCalibration(): Promise<CalibrationData | null>;
  clearCalibration(): Promise<null>;
  getWorkdayDate(): Promise<string>;
  saveSession(session: SessionRecord): Promise<null>;
  getSession(sessionId: string): Promise<SessionRecord | null>;
  /** The range applies only when both bounds are given. */
  getAllSessions(startDate?: string | null, endDate?: string | null): Promise<SessionRecord[]>;
  saveReflection(reflection: ReflectionObject): Promise<null>;
  getReflection(sessionId: string): Promise<ReflectionObject | null>;
  saveRecoveryData(data: RecoveryData): Promise<null>;
  getRecoveryData(): Promise<RecoveryData | null>;
  clearRecoveryData(): Promise<null>;
  /** Merges the given values into the stored user; absent keys keep theirs. */
  saveUser(user: UserUpdate): Promise<null>;
  getUser(): Promise<UserData | null>;
  generateUuid(): Promise<string>;
  resetAllData(): Promise<null>;

  // Parking lot
  addParkingLotItem(text: string): Promise<ParkingLotItem>;
  updateParkingLotItem(id: string, updates: ParkingLotItemUpdate): Promise<null>;
  getActiveParkingLotItems(): Promise<ParkingLotItem[]>;
  getNextSessionItems(): Promise<ParkingLotItem[]>;
  deleteParkingLotItem(id: string): Promise<null>;

  // Window (sizes and positions written in logical pixels, read in physical pixels)
  resizeWindow(width: number, height: number): Promise<null>;
  getWindowSize(): Promise<[number, number]>;
  startDragging(): Promise<null>;
  setWindowPosition(x: number, y: number): Promise<null>;
  getWindowPosition(): Promise<[number, number]>;
  setAlwaysOnTop(onTop: boolean): Promise<null>;
  isAlwaysOnTop(): Promise<boolean>;

  // Telemetry
  startTelemetryMonitor(
    sessionId: string,
    whitelistedApps: string[],
    whitelistedDomains: string[],
  ): Promise<null>;
  stopTelemetryMonitor(): Promise<null>;
  isTelemetryRunning(): Promise<boolean>;
  getTelemetryEvents(sessionId: string): Promise<TelemetryEvent[]>;
  getTelemetryStats(sessionId: string): Promise<SessionTelemetryStats | null>;
  saveTelemetryStats(sessionId: string, stats: SessionTelemetryStats): Promise<null>;
  getSystemApps(): Promise<InstalledApp[]>;
  getSystemBrowsers(): Promise<InstalledApp[]>;
  focusApp(appName: string): Promise<boolean>;
  minimizeApp(appName: string): Promise<boolean>;
  closeBrowserTab(browserName: string): Promise<boolean>;
  /** Brings back the browser's latest tab that showed `domain`, through its companion; false when none can. */
  activateBrowserTab(browserName: string, domain: string): Promise<boolean>;

  // Badges and streaks
  initBadges(): Promise<null>;
  getBadges(): Promise<UserBadge[]>;
  getRecentBadges(limit: number): Promise<UserBadge[]>;
  checkBadgeUnlocked(badgeId: string): Promise<boolean>;
  getStreaks(): Promise<Streak[]>;
  getStreak(streakType: string): Promise<Streak>;
  checkStreakAtRisk(): Promise<boolean>;
  getStat(key: string): Promise<number>;
  evaluateBadgesForSession(stats: SessionStatsForBadges): Promise<BadgeEvaluationResult>;
  getBadgeCount(): Promise<number>;
  recordBadgeShare(): Promise<null>;

  // Permissions and platform
  checkPermissions(): Promise<PermissionState>;
  areAllPermissionsGranted(): Promise<boolean>;
  openSystemPermissions(): Promise<null>;
  requestPermission(permissionType: string): Promise<null>;
  getCurrentPlatform(): Promise<string>;
  /** The backend watching the desktop; get_current_platform stays the bare platform text. */
  getMonitorStatus(): Promise<MonitorStatus>;
  /** Runs the step the monitor's status names (its `stepAction`), such as enabling a desktop extension. */
  runSetupStep(action: string): Promise<unknown>;
}

/** A step's command is a plain command name, never anything a page could smuggle arguments into. */
const STEP_ACTION = /^[a-z][a-z0-9_]*$/;

/** Drops keys whose value is undefined, so optional arguments are simply absent. */
function defined(args: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined));
}

export function createQuorvinApi(transport: Transport): QuorvinApi {
  const call = <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> =>
    transport.invoke(cmd, defined(args)) as Promise<T>;

  return {
    saveCalibration: (data) => call('save_calibration', { data }),
    loadCalibration: () => call('load_calibration'),
    clearCalibration: () => call('clear_calibration'),
    getWorkdayDate: () => call('get_workday_date'),
    saveSession: (session) => call('save_session', { session }),
    getSession: (sessionId) => call('get_session', { sessionId }),
    getAllSessions: (startDate, endDate) => call('get_all_sessions', { startDate, endDate }),
    saveReflection: (reflection) => call('save_reflection', { reflection }),
    getReflection: (sessionId) => call('get_reflection', { sessionId }),
    saveRecoveryData: (data) => call('save_recovery_data', { data }),
    getRecoveryData: () => call('get_recovery_data'),
    clearRecoveryData: () => call('clear_recovery_data'),
    saveUser: (user) =>
      call('save_user', {
        email: user.email,
        firstName: user.firstName,
        operatorName: user.operatorName,
        defaultMode: user.defaultMode,
      }),
    getUser: () => call('get_user'),
    generateUuid: () => call('generate_uuid'),
    resetAllData: () => call('reset_all_data'),

    addParkingLotItem: (text) => call('add_parking_lot_item', { text }),
    updateParkingLotItem: (id, updates) => call('update_parking_lot_item', { id, updates }),
    getActiveParkingLotItems: () => call('get_active_parking_lot_items'),
    getNextSessionItems: () => call('get_next_session_items'),
    deleteParkingLotItem: (id) => call('delete_parking_lot_item', { id }),

    resizeWindow: (width, height) => call('resize_window', { width, height }),
    getWindowSize: () => call('get_window_size'),
    startDragging: () => call('start_dragging'),
    setWindowPosition: (x, y) => call('set_window_position', { x, y }),
    getWindowPosition: () => call('get_window_position'),
    setAlwaysOnTop: (onTop) => call('set_always_on_top', { onTop }),
    isAlwaysOnTop: () => call('is_always_on_top'),

    startTelemetryMonitor: (sessionId, whitelistedApps, whitelistedDomains) =>
      call('start_telemetry_monitor', { sessionId, whitelistedApps, whitelistedDomains }),
    stopTelemetryMonitor: () => call('stop_telemetry_monitor'),
    isTelemetryRunning: () => call('is_telemetry_running'),
    getTelemetryEvents: (sessionId) => call('get_telemetry_events', { sessionId }),
    getTelemetryStats: (sessionId) => call('get_telemetry_stats', { sessionId }),
    saveTelemetryStats: (sessionId, stats) => call('save_telemetry_stats', { sessionId, stats }),
    getSystemApps: () => call('get_system_apps'),
    getSystemBrowsers: () => call('get_system_browsers'),
    focusApp: (appName) => call('focus_app', { appName }),
    minimizeApp: (appName) => call('minimize_app', { appName }),
    closeBrowserTab: (browserName) => call('close_browser_tab', { browserName }),
    activateBrowserTab: (browserName, domain) => call('activate_browser_tab', { browserName, domain }),

    initBadges: () => call('init_badges'),
    getBadges: () => call('get_badges'),
    getRecentBadges: (limit) => call('get_recent_unlocked_badges', { limit }),
    checkBadgeUnlocked: (badgeId) => call('check_badge_unlocked', { badgeId }),
    getStreaks: () => call('get_streaks'),
    getStreak: (streakType) => call('get_streak', { streakType }),
    checkStreakAtRisk: () => call('check_streak_at_risk'),
    getStat: (key) => call('get_stat', { key }),
    evaluateBadgesForSession: (stats) => call('evaluate_badges_for_session', { stats }),
    getBadgeCount: () => call('get_badge_count'),
    recordBadgeShare: () => call('record_badge_share'),

    checkPermissions: () => call('check_permissions'),
    areAllPermissionsGranted: () => call('are_all_permissions_granted'),
    openSystemPermissions: () => call('open_system_permissions'),
    requestPermission: (permissionType) => call('request_permission', { permissionType }),
    getCurrentPlatform: () => call('get_current_platform'),
    getMonitorStatus: () => call('get_monitor_status'),
    runSetupStep: (action) =>
      STEP_ACTION.test(action) ? call(action) : Promise.reject(new Error(`Not a setup step: ${action}`)),
  };
}
