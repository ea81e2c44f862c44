import type { QuorvinApi } from '../api/quorvin_api';
import type { PermissionState } from '../api/records';
import { consoleLogger, type Logger } from '../ports';
import { platformIcon, platformName } from './platforms';

export type PermissionApi = Pick<QuorvinApi, 'checkPermissions' | 'openSystemPermissions' | 'requestPermission' | 'runSetupStep'>;

export interface PermissionTrackerView {
  permissionState: PermissionState | null;
  isLoading: boolean;
  /** At least one check has answered (or failed). */
  hasChecked: boolean;
  error: string | null;
  isGranted: boolean;
  platform: string;
  platformName: string;
  platformIcon: string;
  needsSetup: boolean;
}

function messageOf(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}

/** Holds the latest permission state; framework-free, renderers subscribe. */
export class PermissionTracker {
  private state: PermissionState | null = null;
  private pending = 0;
  private started = false;
  private checked = false;
  private error: string | null = null;
  // Only the newest check's answer counts: a slow earlier one must not overwrite it.
  private latestCheck = 0;
  private view: PermissionTrackerView | null = null;
  private listeners = new Set<() => void>();

  constructor(
    private readonly api: PermissionApi,
    private readonly logger: Logger = consoleLogger,
  ) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = (): PermissionTrackerView => {
    if (!this.view) {
      const isLoading = !this.checked || this.pending > 0;
      const isGranted = this.state?.allGranted === true;
      const platform = this.state?.platform ?? 'unknown';
      this.view = Object.freeze({
        permissionState: this.state,
        isLoading,
        hasChecked: this.checked,
        error: this.error,
        isGranted,
        platform,
        platformName: platformName(platform),
        platformIcon: platformIcon(platform),
        needsSetup: !isLoading && !isGranted,
      });
    }
    return this.view;
  };

  /** The one check a new tracker makes; later calls do nothing. */
  start(): void {
    if (this.started) return;
    this.started = true;
    void this.checkPermissions();
  }

  /** Asks again; answers the state this check found (null when it failed or was overtaken). */
  async checkPermissions(): Promise<PermissionState | null> {
    const id = ++this.latestCheck;
    this.update(() => this.pending++);
    try {
      const state = await this.api.checkPermissions();
      if (id === this.latestCheck) {
        this.update(() => {
          this.state = state ?? null;
          this.error = null;
        });
      }
      return state ?? null;
    } catch (error) {
      this.logger.error('[Permissions] Failed to check permissions:', error);
      if (id === this.latestCheck) this.update(() => (this.error = messageOf(error, 'Failed to check permissions')));
      return null;
    } finally {
      this.update(() => {
        this.pending--;
        this.checked = true;
      });
    }
  }

  async openSettings(): Promise<void> {
    try {
      await this.api.openSystemPermissions();
    } catch (error) {
      this.logger.error('[Permissions] Failed to open settings:', error);
      this.update(() => (this.error = 'Failed to open settings'));
    }
  }

  /**
   * Takes the desktop's step (the monitor status's `stepAction`), then checks again.
   * Answers the step's error message, or null when it ran.
   */
  async runStep(action: string): Promise<string | null> {
    let failure: string | null = null;
    try {
      await this.api.runSetupStep(action);
    } catch (error) {
      this.logger.error('[Permissions] Setup step failed:', error);
      failure = messageOf(error, 'The step did not finish');
    }
    await this.checkPermissions();
    return failure;
  }

  async requestPermission(permissionType: string): Promise<void> {
    try {
      await this.api.requestPermission(permissionType);
      await this.checkPermissions();
    } catch (error) {
      this.logger.error('[Permissions] Failed to request permission:', error);
      this.update(() => (this.error = 'Failed to request permission'));
    }
  }

  private update(change: () => unknown): void {
    change();
    this.view = null;
    for (const listener of [...this.listeners]) listener();
  }
}
