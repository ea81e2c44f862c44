import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import type { FakeAppSpec } from '../e2e-desktop/fake_apps';
import type { Geometry } from '../e2e-desktop/x11';
import { waitFor } from '../e2e-desktop/wait';

// The sway side of the desktop journeys: what the compositor says about its windows, read
// and changed over its own IPC with swaymsg, as a sway user's scripts do. The session comes
// from scripts/with-sway (SWAYSOCK, WAYLAND_DISPLAY, XDG_RUNTIME_DIR).

/** Whether the journeys run on a sway session rather than on an X display. */
export function onSway(): boolean {
  return !process.env.DISPLAY && Boolean(process.env.SWAYSOCK);
}

/** Runs a sway command (or `-t <type>` query) and returns its standard output. */
export function swaymsg(...args: string[]): string {
  const result = spawnSync('swaymsg', args, { encoding: 'utf8', timeout: 10_000 });
  if (result.status !== 0) throw new Error(`swaymsg ${args.join(' ')} failed: ${result.stdout}${result.stderr}`);
  return result.stdout;
}

/** One window (container with a view) of sway's tree. */
export interface SwayWindow {
  id: number;
  appId: string | null;
  title: string | null;
  pid: number;
  focused: boolean;
  floating: boolean;
  /** The client's own surface on the output, without the border and title bar sway draws. */
  rect: { x: number; y: number; width: number; height: number };
}

interface TreeNode {
  id: number;
  type: string;
  app_id?: string | null;
  name?: string | null;
  pid?: number;
  focused?: boolean;
  rect: { x: number; y: number; width: number; height: number };
  // Relative to `rect`.
  window_rect?: { x: number; y: number; width: number; height: number };
  nodes?: TreeNode[];
  floating_nodes?: TreeNode[];
}

/** Every window sway manages right now. */
export function windows(): SwayWindow[] {
  const found: SwayWindow[] = [];
  const walk = (node: TreeNode, floating: boolean) => {
    if (node.pid !== undefined && (node.type === 'con' || node.type === 'floating_con')) {
      found.push({
        id: node.id,
        appId: node.app_id ?? null,
        title: node.name ?? null,
        pid: node.pid,
        focused: node.focused === true,
        floating,
        rect: node.window_rect
          ? {
              x: node.rect.x + node.window_rect.x,
              y: node.rect.y + node.window_rect.y,
              width: node.window_rect.width,
              height: node.window_rect.height,
            }
          : node.rect,
      });
    }
    for (const child of node.nodes ?? []) walk(child, floating);
    for (const child of node.floating_nodes ?? []) walk(child, true);
  };
  walk(JSON.parse(swaymsg('-t', 'get_tree')) as TreeNode, false);
  return found;
}

/** The windows of a process, as sway's container ids. */
export function windowsOfPid(pid: number): string[] {
  return windows()
    .filter((w) => w.pid === pid)
    .map((w) => String(w.id));
}

/** Where sway shows a window and how large; null once it is gone. */
export function geometry(windowId: string): Geometry | null {
  const window = windows().find((w) => String(w.id) === windowId);
  return window ? { ...window.rect, depth: 32 } : null;
}

/** The rect of the output a window is on, as sway's tree gives it; null once the window is gone. */
export function outputOf(windowId: string): { x: number; y: number; width: number; height: number } | null {
  const find = (node: TreeNode, output: TreeNode | null): TreeNode | null => {
    const here = node.type === 'output' ? node : output;
    if (String(node.id) === windowId) return here;
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) {
      const found = find(child, here);
      if (found) return found;
    }
    return null;
  };
  return find(JSON.parse(swaymsg('-t', 'get_tree')) as TreeNode, null)?.rect ?? null;
}

/** The app id of the focused window, if any. */
export function focusedAppId(): string | null {
  return windows().find((w) => w.focused)?.appId ?? null;
}

/** Saves what the output shows right now, as the screencopy protocol gives it (grim). */
export function screenshot(path: string): void {
  const result = spawnSync('grim', [path], { encoding: 'utf8', timeout: 20_000 });
  if (result.status !== 0) throw new Error(`grim failed: ${result.stderr}`);
}

/**
 * One of the user's applications as a native Wayland window: a foot terminal whose app id is
 * the class its desktop entry names in StartupWMClass (see installFakeApps).
 */
export class FootApp {
  private child: ChildProcess | null = null;

  constructor(readonly spec: FakeAppSpec) {}

  get name(): string {
    return this.spec.name;
  }

  get appId(): string {
    return this.spec.windowClass;
  }

  /** Opens the window and waits until sway manages it. */
  async open(): Promise<void> {
    this.child = spawn(
      'foot',
      ['--log-level=warning', `--app-id=${this.appId}`, `--title=${this.name}`, 'sh', '-c', 'exec sleep 3000'],
      { stdio: 'ignore' },
    );
    await waitFor(`a window with app id ${this.appId}`, () => windows().some((w) => w.appId === this.appId));
  }

  /** Switches to the window the way a sway user's key binding does, and waits until it has the focus. */
  async focus(): Promise<void> {
    swaymsg(`[app_id="${this.appId}"] focus`);
    await waitFor(`${this.name} focused`, () => focusedAppId() === this.appId);
  }

  close(): void {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    this.child = null;
  }
}
