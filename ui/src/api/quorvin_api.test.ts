import { describe, expect, it } from 'vitest';
import { createQuorvinApi, type QuorvinApi } from './quorvin_api';
import type { Transport } from './transport';

class RecordingTransport implements Transport {
  calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  answer: () => Promise<unknown> = () => Promise.resolve(null);

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    return this.answer();
  }
  shell(): Promise<unknown> {
    throw new Error('not used');
  }
  listen(): () => void {
    throw new Error('not used');
  }
}

const calibration = {
  date: '2025-03-01',
  calibrationScore: 72,
  sleepHours: 7.5,
  sleepQuality: 7,
  emotionalResidue: 3,
  emotionalState: 'calm',
  distractions: ['phone'],
  timestamp: 0,
};
const session = { sessionId: 's-1', startedAt: '2025-03-01T10:00:00.000Z' } as never;
const reflection = { sessionId: 's-1', whatWentWell: 'x' } as never;
const recovery = { sessionId: 's-1', elapsedSeconds: 30 } as never;
const stats = { appSwitches: 1 } as never;
const badgeStats = { sessionId: 's-1', mode: 'Zen' } as never;

type Case = [method: keyof QuorvinApi, call: unknown[], command: string, args: Record<string, unknown>];

// Every wrapper with the command it must send and the exact argument object.
const CASES: Case[] = [
  ['saveCalibration', [calibration], 'save_calibration', { data: calibration }],
  ['loadCalibration', [], 'load_calibration', {}],
  ['clearCalibration', [], 'clear_calibration', {}],
  ['getWorkdayDate', [], 'get_workday_date', {}],
  ['saveSession', [session], 'save_session', { session }],
  ['getSession', ['s-1'], 'get_session', { sessionId: 's-1' }],
  ['getAllSessions', ['2025-03-01', '2025-03-07'], 'get_all_sessions', { startDate: '2025-03-01', endDate: '2025-03-07' }],
  ['saveReflection', [reflection], 'save_reflection', { reflection }],
  ['getReflection', ['s-1'], 'get_reflection', { sessionId: 's-1' }],
  ['saveRecoveryData', [recovery], 'save_recovery_data', { data: recovery }],
  ['getRecoveryData', [], 'get_recovery_data', {}],
  ['clearRecoveryData', [], 'clear_recovery_data', {}],
  [
    'saveUser',
    [{ email: 'a@b.c', firstName: 'Ada', operatorName: 'op', defaultMode: 'Zen' }],
    'save_user',
    { email: 'a@b.c', firstName: 'Ada', operatorName: 'op', defaultMode: 'Zen' },
  ],
  ['getUser', [], 'get_user', {}],
  ['generateUuid', [], 'generate_uuid', {}],
  ['resetAllData', [], 'reset_all_data', {}],
  ['addParkingLotItem', ['call mum'], 'add_parking_lot_item', { text: 'call mum' }],
  ['updateParkingLotItem', ['p-1', { status: 'COMPLETED' }], 'update_parking_lot_item', { id: 'p-1', updates: { status: 'COMPLETED' } }],
  ['getActiveParkingLotItems', [], 'get_active_parking_lot_items', {}],
  ['getNextSessionItems', [], 'get_next_session_items', {}],
  ['deleteParkingLotItem', ['p-1'], 'delete_parking_lot_item', { id: 'p-1' }],
  ['resizeWindow', [420, 720], 'resize_window', { width: 420, height: 720 }],
  ['getWindowSize', [], 'get_window_size', {}],
  ['startDragging', [], 'start_dragging', {}],
  ['setWindowPosition', [10, 20], 'set_window_position', { x: 10, y: 20 }],
  ['getWindowPosition', [], 'get_window_position', {}],
  ['setAlwaysOnTop', [false], 'set_always_on_top', { onTop: false }],
  ['isAlwaysOnTop', [], 'is_always_on_top', {}],
  [
    'startTelemetryMonitor',
    ['s-1', ['Code'], ['github.com']],
    'start_telemetry_monitor',
    { sessionId: 's-1', whitelistedApps: ['Code'], whitelistedDomains: ['github.com'] },
  ],
  ['stopTelemetryMonitor', [], 'stop_telemetry_monitor', {}],
  ['isTelemetryRunning', [], 'is_telemetry_running', {}],
  ['getTelemetryEvents', ['s-1'], 'get_telemetry_events', { sessionId: 's-1' }],
  ['getTelemetryStats', ['s-1'], 'get_telemetry_stats', { sessionId: 's-1' }],
  ['saveTelemetryStats', ['s-1', stats], 'save_telemetry_stats', { sessionId: 's-1', stats }],
  ['getSystemApps', [], 'get_system_apps', {}],
  ['getSystemBrowsers', [], 'get_system_browsers', {}],
  ['focusApp', ['Code'], 'focus_app', { appName: 'Code' }],
  ['minimizeApp', ['Slack'], 'minimize_app', { appName: 'Slack' }],
  ['closeBrowserTab', ['Chrome'], 'close_browser_tab', { browserName: 'Chrome' }],
  ['activateBrowserTab', ['Chromium', 'github.com'], 'activate_browser_tab', { browserName: 'Chromium', domain: 'github.com' }],
  ['initBadges', [], 'init_badges', {}],
  ['getBadges', [], 'get_badges', {}],
  ['getRecentBadges', [5], 'get_recent_unlocked_badges', { limit: 5 }],
  ['checkBadgeUnlocked', ['first_session'], 'check_badge_unlocked', { badgeId: 'first_session' }],
  ['getStreaks', [], 'get_streaks', {}],
  ['getStreak', ['daily'], 'get_streak', { streakType: 'daily' }],
  ['checkStreakAtRisk', [], 'check_streak_at_risk', {}],
  ['getStat', ['total_sessions'], 'get_stat', { key: 'total_sessions' }],
  ['evaluateBadgesForSession', [badgeStats], 'evaluate_badges_for_session', { stats: badgeStats }],
  ['getBadgeCount', [], 'get_badge_count', {}],
  ['recordBadgeShare', [], 'record_badge_share', {}],
  ['checkPermissions', [], 'check_permissions', {}],
  ['areAllPermissionsGranted', [], 'are_all_permissions_granted', {}],
  ['openSystemPermissions', [], 'open_system_permissions', {}],
  ['requestPermission', ['accessibility'], 'request_permission', { permissionType: 'accessibility' }],
  ['getCurrentPlatform', [], 'get_current_platform', {}],
  ['getMonitorStatus', [], 'get_monitor_status', {}],
  ['runSetupStep', ['install_gnome_extension'], 'install_gnome_extension', {}],
];

describe('QuorvinApi', () => {
  it.each(CASES)('%s sends %s with its exact arguments', async (method, call, command, args) => {
    const transport = new RecordingTransport();
    const api = createQuorvinApi(transport);
    await (api[method] as (...a: unknown[]) => Promise<unknown>)(...call);
    expect(transport.calls).toEqual([{ cmd: command, args }]);
  });

  it('has exactly one wrapper per command, covering all 58 distinct commands', () => {
    const api = createQuorvinApi(new RecordingTransport());
    expect(Object.keys(api).sort()).toEqual(CASES.map(([method]) => method).sort());
    // The 55 of the command set, activate_browser_tab for the browser companion,
    // get_monitor_status, and the setup step's command that runSetupStep sends.
    expect(new Set(CASES.map(([, , command]) => command)).size).toBe(58);
  });

  it.each(['install_gnome_extension x', 'Install', '', 'a/b'])('runSetupStep refuses %j, which is no command name', async (action) => {
    const transport = new RecordingTransport();
    await expect(createQuorvinApi(transport).runSetupStep(action)).rejects.toThrow('Not a setup step');
    expect(transport.calls).toEqual([]);
  });

  it.each([
    ['no bounds', [], {}],
    ['only a start', ['2025-03-01'], { startDate: '2025-03-01' }],
    ['null bounds', [null, null], { startDate: null, endDate: null }],
  ])('getAllSessions with %s leaves absent bounds out', async (_, call, args) => {
    const transport = new RecordingTransport();
    await createQuorvinApi(transport).getAllSessions(...(call as [string?, string?]));
    expect(transport.calls[0]).toEqual({ cmd: 'get_all_sessions', args });
  });

  it('saveUser sends only the keys that were given', async () => {
    const transport = new RecordingTransport();
    await createQuorvinApi(transport).saveUser({ defaultMode: 'Legend' });
    expect(transport.calls[0]?.args).toEqual({ defaultMode: 'Legend' });
  });

  it('resolves with the command value and rejects with the error string', async () => {
    const transport = new RecordingTransport();
    const api = createQuorvinApi(transport);
    transport.answer = () => Promise.resolve('2025-03-01');
    await expect(api.getWorkdayDate()).resolves.toBe('2025-03-01');
    transport.answer = () => Promise.reject('Failed to get session: disk I/O error');
    await expect(api.getSession('s-1')).rejects.toBe('Failed to get session: disk I/O error');
  });
});
