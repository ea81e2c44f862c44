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
import type { DesktopActivity, DesktopInfo, DesktopRequest } from '../api/shell';
import type { ScreenState } from '../controller/controller_state';

export type TrayAction = 'parking-lot' | 'start-session' | 'history';

export const TRAY_ACTION_EVENT = 'shell:tray-action';
export const CAPTURE_EVENT = 'shell:capture';
export const QUIT_REQUESTED_EVENT = 'shell:quit-requested';

/** What the controller does for the desktop. */
export interface DesktopHandlers {
  /** A tray or bar-menu choice: open the parking lot, the session setup or the history. */
  onTrayAction(action: TrayAction): void;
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

function isTrayAction(value: unknown): value is TrayAction {
  return value === 'parking-lot' || value === 'start-session' || value === 'history';
}

export class DesktopIntegration {
  private subscriptions: Unsubscribe[] = [];
  private reported: DesktopActivity | null = null;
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
        if (isTrayAction(action)) this.handlers.onTrayAction(action);
        else this.logger.error('[Desktop] Unknown tray action:', payload);
      }),
      this.client.listen(CAPTURE_EVENT, () => {
        this.capture = true;
        this.handlers.onCapture();
      }),
      this.client.listen(QUIT_REQUESTED_EVENT, () => void this.answerQuit()),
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
