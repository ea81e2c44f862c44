import { describe, expect, it, vi } from 'vitest';
import { EventHub } from '../api/event_hub';
import type { DesktopInfo, DesktopRequest } from '../api/shell';
import type { ScreenState } from '../controller/controller_state';
import { DesktopIntegration, desktopActivityFor, desktopStatusFor, type DesktopHandlers } from './desktop_integration';

const INFO: DesktopInfo = { autostart: false, captureKey: 'Ctrl+Alt+P', tray: true, barVisible: true };

function setup(options: { failing?: boolean; snapshot?: () => Promise<unknown> } = {}) {
  const hub = new EventHub();
  const sent: DesktopRequest[] = [];
  const order: string[] = [];
  const client = {
    listen: (name: string, handler: (payload: unknown) => void) => hub.subscribe(name, handler),
    shell: {
      desktop: vi.fn(async (request: DesktopRequest) => {
        sent.push(request);
        order.push(`desktop ${JSON.stringify(request)}`);
        if (options.failing) throw 'Unknown shell operation: desktop';
        return INFO;
      }),
    },
  };
  const handlers: DesktopHandlers = {
    onTrayAction: vi.fn(),
    onCapture: vi.fn(),
    saveRecoverySnapshot: vi.fn(async () => {
      order.push('snapshot');
      return options.snapshot ? options.snapshot() : null;
    }),
  };
  const logger = { log: vi.fn(), error: vi.fn() };
  const desktop = new DesktopIntegration(client, handlers, logger);
  desktop.start();
  return { hub, sent, order, handlers, logger, desktop, client };
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('desktopActivityFor', () => {
  it.each<[ScreenState, string]>([
    ['idle', 'idle'],
    ['session', 'session'],
    ['paused', 'session'],
    ['loading', 'busy'],
    ['recovery', 'busy'],
    ['not-calibrated', 'busy'],
    ['post-session', 'busy'],
  ])('%s is %s to the shell', (screen, activity) => {
    expect(desktopActivityFor(screen)).toBe(activity);
  });
});

describe('DesktopIntegration', () => {
  it('hands tray choices to the controller and ignores unknown ones', () => {
    const s = setup();
    s.hub.dispatch('shell:tray-action', { action: 'parking-lot' });
    s.hub.dispatch('shell:tray-action', { action: 'start-session' });
    s.hub.dispatch('shell:tray-action', { action: 'history' });
    s.hub.dispatch('shell:tray-action', { action: 'format-disk' });
    s.hub.dispatch('shell:tray-action', null);
    expect(s.handlers.onTrayAction).toHaveBeenNthCalledWith(1, 'parking-lot');
    expect(s.handlers.onTrayAction).toHaveBeenNthCalledWith(2, 'start-session');
    expect(s.handlers.onTrayAction).toHaveBeenNthCalledWith(3, 'history');
    expect(s.handlers.onTrayAction).toHaveBeenCalledTimes(3);
    expect(s.logger.error).toHaveBeenCalledTimes(2);
  });

  it('a capture opens the parking lot; parking a thought ends it and hands the focus back', async () => {
    const s = setup();
    expect(await s.desktop.thoughtParked()).toBe(false);
    expect(s.sent).toEqual([]);

    s.hub.dispatch('shell:capture', {});
    expect(s.handlers.onCapture).toHaveBeenCalledTimes(1);
    expect(s.desktop.capturing).toBe(true);
    expect(await s.desktop.thoughtParked()).toBe(true);
    expect(s.sent).toEqual([{ capture: 'done' }]);
    expect(s.desktop.capturing).toBe(false);
    // A second thought in the same open panel is an ordinary one.
    expect(await s.desktop.thoughtParked()).toBe(false);
    expect(s.sent).toHaveLength(1);
  });

  it('closing the panel during a capture cancels it, once', async () => {
    const s = setup();
    await s.desktop.captureCancelled();
    s.hub.dispatch('shell:capture', {});
    await s.desktop.captureCancelled();
    await s.desktop.captureCancelled();
    expect(s.sent).toEqual([{ capture: 'cancelled' }]);
  });

  it('reports what the page is doing only when it changes', () => {
    const s = setup();
    for (const screen of ['loading', 'not-calibrated', 'idle', 'idle', 'session', 'paused', 'session', 'post-session'] as const) {
      s.desktop.reportScreen(screen);
    }
    expect(s.sent).toEqual([{ state: 'busy' }, { state: 'idle' }, { state: 'session' }, { state: 'busy' }]);
  });

  it('answers a quit request after the snapshot is stored', async () => {
    const s = setup();
    s.hub.dispatch('shell:quit-requested', {});
    await flush();
    expect(s.order).toEqual(['snapshot', 'desktop {"quitReady":true}']);
  });

  it('still lets the program quit when the snapshot cannot be stored', async () => {
    const s = setup({ snapshot: async () => Promise.reject('disk full') });
    s.hub.dispatch('shell:quit-requested', {});
    await flush();
    expect(s.sent).toEqual([{ quitReady: true }]);
    expect(s.logger.error).toHaveBeenCalledWith(
      '[Desktop] Failed to save the recovery snapshot before quitting:',
      'disk full',
    );
  });

  it('settings go through the same operation', async () => {
    const s = setup();
    await expect(s.desktop.setAutostart(true)).resolves.toEqual(INFO);
    await expect(s.desktop.info()).resolves.toEqual(INFO);
    expect(s.sent).toEqual([{ autostart: true }, {}]);
  });

  it('without the desktop shell (test bridge) nothing throws and the failure is logged once', async () => {
    const s = setup({ failing: true });
    s.desktop.reportActivity('idle');
    s.hub.dispatch('shell:capture', {});
    await expect(s.desktop.thoughtParked()).resolves.toBe(true);
    await expect(s.desktop.info()).resolves.toBeNull();
    expect(s.logger.error).toHaveBeenCalledTimes(1);
  });

  it('stops listening when disposed', () => {
    const s = setup();
    s.desktop.dispose();
    s.hub.dispatch('shell:capture', {});
    s.hub.dispatch('shell:tray-action', { action: 'parking-lot' });
    expect(s.handlers.onCapture).not.toHaveBeenCalled();
    expect(s.handlers.onTrayAction).not.toHaveBeenCalled();
  });
});

describe('the command line and D-Bus status', () => {
  type View = Parameters<typeof desktopStatusFor>[0];
  const base = {
    screen: 'idle',
    sessionMode: 'Flow',
    currentSession: null,
    timer: { elapsedSeconds: 0, extensionMinutes: 0 },
    bandwidth: { current: 80 },
    streakCount: 2,
    calibration: { calibrationScore: 80 },
    delayGate: { isOpen: false },
    blockScreen: { isOpen: false },
  };
  const view = (patch: Record<string, unknown>) => ({ ...base, ...patch }) as unknown as View;

  it('reports the clock against the planned time with its extensions, only during a session', () => {
    const running = view({
      screen: 'session',
      currentSession: { plannedDurationMinutes: 25 },
      timer: { elapsedSeconds: 754, extensionMinutes: 5 },
      bandwidth: { current: 71.5 },
      delayGate: { isOpen: true },
    });
    expect(desktopStatusFor(running)).toEqual({
      state: 'session',
      mode: 'Flow',
      elapsedSeconds: 754,
      plannedSeconds: 1800,
      bandwidth: 72,
      streak: 2,
      calibrated: true,
      intervention: 'delay-gate',
    });
    // After the end the stale clock and gate are not the desktop's business.
    const ended = desktopStatusFor(view({ ...running, screen: 'post-session' }));
    expect(ended).toMatchObject({ state: 'post-session', mode: null, elapsedSeconds: 0, plannedSeconds: 0, intervention: null });
    expect(desktopStatusFor(view({ screen: 'not-calibrated', calibration: null }))).toMatchObject({ calibrated: false });
    expect(desktopStatusFor(view({ screen: 'paused', blockScreen: { isOpen: true } }))).toMatchObject({
      intervention: 'block-screen',
    });
  });

  it('sends the status only when it changed', () => {
    const s = setup();
    const idle = desktopStatusFor(view({}));
    s.desktop.reportStatus(idle);
    s.desktop.reportStatus({ ...idle });
    s.desktop.reportStatus({ ...idle, streak: 3 });
    expect(s.sent).toEqual([{ status: idle }, { status: { ...idle, streak: 3 } }]);
  });

  it('hands the setup its values from the command line, dropping what it does not know', () => {
    const s = setup();
    s.hub.dispatch('shell:tray-action', {
      action: 'start-session',
      prefill: { mode: 'Legend', minutes: 45, intention: 'write', colour: 'red' },
    });
    s.hub.dispatch('shell:tray-action', { action: 'start-session', prefill: { mode: 'Turbo' } });
    expect(s.handlers.onTrayAction).toHaveBeenNthCalledWith(1, 'start-session', {
      mode: 'Legend',
      minutes: 45,
      intention: 'write',
    });
    expect(s.handlers.onTrayAction).toHaveBeenNthCalledWith(2, 'start-session');
  });

  it('a thought parked from the command line makes the page read the items again', () => {
    const s = setup();
    const onParkingLotChanged = vi.fn();
    s.handlers.onParkingLotChanged = onParkingLotChanged;
    s.hub.dispatch('shell:parking-lot-changed', {});
    expect(onParkingLotChanged).toHaveBeenCalledTimes(1);
  });
});
