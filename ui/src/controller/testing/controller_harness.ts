import type { StartupFacts } from '../startup_facts';
import type { StoreFault } from '../../api/store_faults';
import { vi, type Mock } from 'vitest';
import { AppController, type ControllerApi } from '../app_controller';
import type { BadgeDefinitionLike, CalibrationData, RecoveryData, SessionRecord } from '../records';
import { FakeTime, RecordingLogger } from '../../ports/fake_time';

export type FakeApi = { [K in keyof ControllerApi]: Mock<ControllerApi[K]> };

export const CALIBRATION: CalibrationData = {
  date: '2026-01-05',
  calibrationScore: 80,
  sleepHours: 8,
  sleepQuality: 8,
  emotionalResidue: 3,
  emotionalState: 'Focused',
  distractions: [],
  timestamp: 1,
};

export const SNAPSHOT: RecoveryData = {
  sessionId: 'old-session',
  startedAt: '2026-01-05T08:00:00.000Z',
  plannedDurationMinutes: 50,
  mode: 'Flow',
  intention: 'Draft the report',
  elapsedSeconds: 1230,
  bandwidthAtPause: 55,
  whitelistedApps: ['Code'],
  whitelistedTabs: ['github.com'],
};

/** A command client whose every method records its calls in `calls` and answers sensibly. */
export function fakeApi(calls: string[]): FakeApi {
  let uuid = 0;
  const saved: SessionRecord[] = [];
  const answer = <T>(name: string, value: T) =>
    vi.fn(async (...args: unknown[]) => {
      calls.push(name);
      void args;
      return value;
    });
  const api = {
    saveCalibration: answer('saveCalibration', null),
    loadCalibration: answer('loadCalibration', CALIBRATION as CalibrationData | null),
    saveSession: vi.fn(async (session: SessionRecord) => {
      calls.push('saveSession');
      saved.push(structuredClone(session));
      return null;
    }),
    generateUuid: vi.fn(async () => {
      calls.push('generateUuid');
      return `00000000-0000-4000-8000-${String(++uuid).padStart(12, '0')}`;
    }),
    saveRecoveryData: answer('saveRecoveryData', null),
    getRecoveryData: answer('getRecoveryData', null as RecoveryData | null),
    clearRecoveryData: answer('clearRecoveryData', null),
    resizeWindow: answer('resizeWindow', null),
    setAlwaysOnTop: answer('setAlwaysOnTop', null),
    startTelemetryMonitor: answer('startTelemetryMonitor', null),
    stopTelemetryMonitor: answer('stopTelemetryMonitor', null),
    saveTelemetryStats: answer('saveTelemetryStats', null),
    focusApp: answer('focusApp', true),
    minimizeApp: answer('minimizeApp', true),
    closeBrowserTab: answer('closeBrowserTab', true),
    activateBrowserTab: answer('activateBrowserTab', true),
    initBadges: answer('initBadges', null),
    checkStreakAtRisk: answer('checkStreakAtRisk', false),
    getStreak: answer('getStreak', {
      id: 'daily-streak',
      streakType: 'daily',
      currentCount: 0,
      longestCount: 0,
      lastActivityDate: null,
      startedAt: null,
      updatedAt: 0,
    }),
    evaluateBadgesForSession: answer('evaluateBadgesForSession', { unlocked: [], progressUpdates: [], streakUpdates: [] }),
    checkPermissions: answer('checkPermissions', {
      platform: 'linux-x11',
      allGranted: true,
      permissions: [],
      instructions: null,
    }),
    getActiveParkingLotItems: answer('getActiveParkingLotItems', []),
    getNextSessionItems: answer('getNextSessionItems', []),
    addParkingLotItem: answer('addParkingLotItem', null as never),
    updateParkingLotItem: answer('updateParkingLotItem', null),
    deleteParkingLotItem: answer('deleteParkingLotItem', null),
  };
  return Object.assign(api, { saved }) as unknown as FakeApi & { saved: SessionRecord[] };
}

/** A named-event bus standing in for the native event stream. */
export class FakeEvents {
  private handlers = new Map<string, Set<(payload: unknown) => void>>();
  listen = (name: string, handler: (payload: unknown) => void) => {
    let set = this.handlers.get(name);
    if (!set) this.handlers.set(name, (set = new Set()));
    const entry = (payload: unknown) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  };
  emit(name: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(name) ?? [])]) handler(payload);
  }
  /** The monitor's way: the kind's own name, then "telemetry:event". */
  emitTelemetry(kind: string, eventType: string, appName: string | null, domain?: string, browser?: string): void {
    const payload = {
      id: 'e',
      sessionId: 's',
      eventType,
      timestamp: 0,
      appInfo: appName === null ? null : { appName, bundleId: null, windowTitle: null, activeSince: 0 },
      browserTab: domain ? { browser: browser ?? null, url: `https://${domain}/`, title: 't', domain } : null,
      metadata: null,
    };
    this.emit(`telemetry:${kind}`, payload);
    this.emit('telemetry:event', payload);
  }
  count(name?: string): number {
    if (name) return this.handlers.get(name)?.size ?? 0;
    return [...this.handlers.values()].reduce((n, s) => n + s.size, 0);
  }
}

export const BADGES: Record<string, BadgeDefinitionLike> = {
  first_session: { id: 'first_session', name: 'First Steps' },
};

export interface Harness {
  controller: AppController;
  api: FakeApi & { saved: SessionRecord[] };
  events: FakeEvents;
  time: FakeTime;
  logger: RecordingLogger;
  calls: string[];
  shell: { setAlwaysOnTop: Mock<(onTop: boolean) => Promise<void>> };
  /** Lets every pending promise settle (no time passes). */
  flush(): Promise<void>;
  /** Seconds of wall time, settling promises after each. */
  seconds(n: number): Promise<void>;
  sizes(): string[];
  lastSize(): string | undefined;
  /** A command the store refused, as the client reports it. */
  storeFault(fault: StoreFault): void;
}

export function harness(configure?: (api: FakeApi) => void, { startup = null }: { startup?: StartupFacts | null } = {}): Harness {
  const calls: string[] = [];
  const api = fakeApi(calls) as FakeApi & { saved: SessionRecord[] };
  configure?.(api);
  const events = new FakeEvents();
  const time = new FakeTime();
  const logger = new RecordingLogger();
  const shell = { setAlwaysOnTop: vi.fn(async () => {}) };
  const faultHandlers = new Set<(fault: StoreFault) => void>();
  const controller = new AppController({
    api,
    shell,
    listen: events.listen,
    clock: time,
    scheduler: time,
    logger,
    findBadge: (id) => BADGES[id],
    platform: 'other',
    startup,
    onStoreFault: (handler) => {
      faultHandlers.add(handler);
      return () => faultHandlers.delete(handler);
    },
  });
  const flush = async () => {
    for (let i = 0; i < 30; i++) await Promise.resolve();
  };
  return {
    controller,
    api,
    events,
    time,
    logger,
    calls,
    shell,
    flush,
    async seconds(n: number) {
      for (let i = 0; i < n; i++) {
        time.advance(1000);
        await flush();
      }
    },
    sizes: () => api.resizeWindow.mock.calls.map(([w, h]) => `${w}x${h}`),
    lastSize() {
      const all = this.sizes();
      return all[all.length - 1];
    },
    storeFault(fault) {
      for (const handler of faultHandlers) handler(fault);
    },
  };
}
