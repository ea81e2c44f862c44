import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { activate, activeWindow, property, windowsOfClass, wmState } from './x11';
import { waitFor } from './wait';

/** One of the user's applications: a desktop entry and, once opened, an xterm window of its class. */
export interface FakeAppSpec {
  /** The entry's Name: what the installed-apps list and the monitor call the application. */
  name: string;
  /** The desktop-file id without ".desktop". */
  id: string;
  /** WM_CLASS class of its windows, named in the entry's StartupWMClass. */
  windowClass: string;
}

export class FakeApp {
  private child: ChildProcess | null = null;
  windowId = '';

  constructor(readonly spec: FakeAppSpec) {}

  get name(): string {
    return this.spec.name;
  }

  /** Opens the application's window and waits until the window manager shows it. */
  async open(): Promise<void> {
    const { name, windowClass } = this.spec;
    this.child = spawn('xterm', ['-class', windowClass, '-title', name, '-geometry', '60x10', '-e', 'sleep', 'infinity'], {
      stdio: 'ignore',
    });
    const windowId = await waitFor(`a window of class ${windowClass}`, () => windowsOfClass(windowClass)[0] ?? null);
    // The window exists before the window manager has taken it on; until then a new window
    // can still take the focus from whatever the test brings to the front next.
    await waitFor(`${name} managed by the window manager`, () => /window state: Normal/.test(property(windowId, 'WM_STATE')));
    this.windowId = windowId;
  }

  /** Brings the window to the front the way a click in a taskbar does. */
  async activate(): Promise<void> {
    activate(this.windowId);
  }

  /** Activates the window until the window manager reports it in front (a busy manager may drop a request). */
  async bringToFront(): Promise<void> {
    await waitFor(
      `${this.name} in front`,
      () => {
        if (activeWindow() === this.windowId) return true;
        activate(this.windowId);
        return false;
      },
      { interval: 500 },
    );
  }

  isMinimised(): boolean {
    return wmState(this.windowId).includes('_NET_WM_STATE_HIDDEN');
  }

  close(): void {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    this.child = null;
  }
}

/**
 * Writes a desktop entry for every application into `<shareDir>/applications`, the folder a
 * temporary XDG_DATA_DIRS entry points at, and returns the applications ready to open.
 */
export function installFakeApps(shareDir: string, specs: readonly FakeAppSpec[]): FakeApp[] {
  const dir = join(shareDir, 'applications');
  mkdirSync(dir, { recursive: true });
  for (const spec of specs) {
    writeFileSync(
      join(dir, `${spec.id}.desktop`),
      [
        '[Desktop Entry]',
        'Type=Application',
        `Name=${spec.name}`,
        `Exec=xterm -class ${spec.windowClass} -title ${spec.id} -e sleep infinity`,
        `StartupWMClass=${spec.windowClass}`,
        'Terminal=false',
        '',
      ].join('\n'),
    );
  }
  return specs.map((spec) => new FakeApp(spec));
}
