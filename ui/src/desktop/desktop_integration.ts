// The page's side of the desktop shell: the tray and bar menu, the global capture key and
// the quit question live natively; this module turns their events into controller calls
// and tells the shell what the page is doing.
//
// Events from the shell (ordinary native events):
//   "shell:tray-action" {action: "parking-lot" | "start-session" | "history"}  the bar is already shown
//   "shell:capture" {}          the capture key: the bar has the keyboard focus
//   "shell:quit-requested" {}   the user confirmed quitting during a session
// The shell's "desktop" operation carries everything back (see DesktopRequest).

import type { EventHandler, Unsubscribe } from '../api/transport';
import type { DesktopActivity, DesktopInfo, DesktopRequest, DesktopStatusReport } from '../api/shell';
import type { ScreenState, SetupPrefill } from '../controller/controller_state';
import type { ControllerView } from '../controller/controller_types';

export type TrayAction = 'parking-lot' | 'start-session' | 'history';

export const TRAY_ACTION_EVENT = 'shell:tray-action';
export const CAPTURE_EVENT = 'shell:capture';
export const QUIT_REQUESTED_EVENT = 'shell:quit-requested';
export const PARKING_LOT_CHANGED_EVENT = 'shell:parking-lot-changed';

/** What the controller does for the desktop. */
export interface DesktopHandlers {
  /**
   * A tray or bar-menu choice: open the parking lot, the session setup or the history; the
   * setup may come with values to start from (`quorvin start --mode Flow`).
   */
  onTrayAction(action: TrayAction, prefill?: SetupPrefill | null): void;
  /** A thought was parked from outside the page (`quorvin park`): read the items again. */
  onParkingLotChanged?(): void;
  /** The capture key: open the parking lot with its input focused. */
  onCapture(): void;
  /** Quitting during a session: store the crash-recovery snapshot now. */
  saveRecoverySnapshot(): Promise<unknown>;
}

/** The part of the command client this module uses. */
export interface DesktopClient {
  listen(name: string, handler: EventHandler): Unsubscribe;
  shell: { desktop(request: DesktopRequest): Promise<DesktopInfo> };
}

type Logger = Pick<Console, 'log' | 'error'>;

/** The shell's view of a controller screen: "Start Session" is offered only when idle. */
export function desktopActivityFor(screen: ScreenState): DesktopActivity {
  switch (screen) {
    case 'idle':
      return 'idle';
    case 'session':
    case 'paused':
      return 'session';
    default:
      return 'busy';
  }
}

/** What `quorvin status` reports, from the controller's snapshot. */
export function desktopStatusFor(view: ControllerView): DesktopStatusReport {
  const inSession = view.screen === 'session' || view.screen === 'paused';
  const plannedMinutes = (view.currentSession?.plannedDurationMinutes ?? 0) + view.timer.extensionMinutes;
  return {
    state: view.screen,
    mode: inSession ? view.sessionMode : null,
    elapsedSeconds: inSession ? view.timer.elapsedSeconds : 0,
    plannedSeconds: inSession ? plannedMinutes * 60 : 0,
    bandwidth: Math.round(view.bandwidth.current),
    streak: view.streakCount,
    calibrated: view.calibration !== null,
    intervention: !inSession ? null : view.delayGate.isOpen ? 'delay-gate' : view.blockScreen.isOpen ? 'block-screen' : null,
  };
}

function prefillOf(payload: unknown): SetupPrefill | null {
  const raw = (payload as { prefill?: unknown } | null)?.prefill;
  if (!raw || typeof raw !== 'object') return null;
  const { mode, minutes, intention } = raw as Record<string, unknown>;
  const prefill: SetupPrefill = {};
  if (mode === 'Zen' || mode === 'Flow' || mode === 'Legend') prefill.mode = mode;
  if (typeof minutes === 'number') prefill.minutes = minutes;
  if (typeof intention === 'string') prefill.intention = intention;
  return Object.keys(prefill).length > 0 ? prefill : null;
}

function isTrayAction(value: unknown): value is TrayAction {
  return value === 'parking-lot' || value === 'start-session' || value === 'history';
}

export class DesktopIntegration {
  private subscriptions: Unsubscribe[] = [];
  private reported: DesktopActivity | null = null;
  private reportedStatus: string | null = null;
  private capture = false;
  private failureLogged = false;

  constructor(
    private readonly client: DesktopClient,
    private readonly handlers: DesktopHandlers,
    private readonly logger: Logger = console,
  ) {}

  /** Subscribes to the shell's events; call once when the controller mounts. */
  start(): void {
    if (this.subscriptions.length > 0) return;
    this.subscriptions = [
      this.client.listen(TRAY_ACTION_EVENT, (payload) => {
        const action = (payload as { action?: unknown } | null)?.action;
        const prefill = prefillOf(payload);
        if (!isTrayAction(action)) this.logger.error('[Desktop] Unknown tray action:', payload);
        else if (prefill) this.handlers.onTrayAction(action, prefill);
        else this.handlers.onTrayAction(action);
      }),
      this.client.listen(CAPTURE_EVENT, () => {
        this.capture = true;
        this.handlers.onCapture();
      }),
      this.client.listen(QUIT_REQUESTED_EVENT, () => void this.answerQuit()),
      this.client.listen(PARKING_LOT_CHANGED_EVENT, () => this.handlers.onParkingLotChanged?.()),
    ];
  }

  dispose(): void {
    for (const unsubscribe of this.subscriptions) unsubscribe();
    this.subscriptions = [];
  }

  /** Whether the parking lot is open for a capture the global key started. */
  get capturing(): boolean {
    return this.capture;
  }

  /** Tells the shell what the page is doing; only changes are sent. */
  reportActivity(activity: DesktopActivity): void {
    if (activity === this.reported) return;
    this.reported = activity;
    void this.send({ state: activity });
  }

  /** The same, from the controller's screen. */
  reportScreen(screen: ScreenState): void {
    this.reportActivity(desktopActivityFor(screen));
  }

  /**
   * What `quorvin status` and the D-Bus interface show; only changes are sent (the clock
   * makes one a second during a session, the shell paces what it passes on).
   */
  reportStatus(status: DesktopStatusReport): void {
    const text = JSON.stringify(status);
    if (text === this.reportedStatus) return;
    this.reportedStatus = text;
    void this.send({ status });
  }

  /**
   * The parking lot stored a thought. During a capture this ends it and the shell hands
   * the focus back to the application the user came from; answers whether a capture
   * ended, so the caller can close the panel.
   */
  async thoughtParked(): Promise<boolean> {
    if (!this.capture) return false;
    this.capture = false;
    await this.send({ capture: 'done' });
    return true;
  }

  /** The parking lot closed without parking anything during a capture. */
  async captureCancelled(): Promise<void> {
    if (!this.capture) return;
    this.capture = false;
    await this.send({ capture: 'cancelled' });
  }

  /** Start at login, or not; answers what the desktop now offers (null when it cannot). */
  setAutostart(on: boolean): Promise<DesktopInfo | null> {
    return this.send({ autostart: on });
  }

  /** The bar's menu (the one the right button opens), opened from the keyboard under the bar. */
  openBarMenu(): Promise<DesktopInfo | null> {
    return this.send({ menu: true });
  }

  /** What the desktop offers (capture key, tray, start at login), without changing anything. */
  info(): Promise<DesktopInfo | null> {
    return this.send({});
  }

  private async answerQuit(): Promise<void> {
    try {
      await this.handlers.saveRecoverySnapshot();
    } catch (error) {
      // The snapshot saved on the last 30-second mark is still there; quit anyway.
      this.logger.error('[Desktop] Failed to save the recovery snapshot before quitting:', error);
    }
    await this.send({ quitReady: true });
  }

  private async send(request: DesktopRequest): Promise<DesktopInfo | null> {
    try {
      return await this.client.shell.desktop(request);
    } catch (error) {
      // Outside the desktop program (the test bridge) there is no such operation.
      if (!this.failureLogged) {
        this.failureLogged = true;
        this.logger.error('[Desktop] The desktop shell did not answer:', error);
      }
      return null;
    }
  }
}
