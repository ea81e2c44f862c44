import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { test as base, expect, type Locator, type Page, type Request } from '@playwright/test';
import { PANEL_SIZES, type PanelKey } from '../src/api/panel_sizes';

// The package is an ES module, so paths come from import.meta.url, not __dirname.
const UI_DIR = fileURLToPath(new URL('..', import.meta.url));
/** The bridge binary: QUORVIN_TESTBRIDGE, else where `make` builds it. */
export const BRIDGE_PATH =
  process.env.QUORVIN_TESTBRIDGE ?? join(UI_DIR, '../build/tools/testbridge/quorvin-testbridge');
/** The built bundle the bridge serves: QUORVIN_UI_DIST, else ui/dist. */
export const UI_DIST = process.env.QUORVIN_UI_DIST ?? join(UI_DIR, 'dist');
/** Where every screen a journey passes through is saved, for people to look at. */
export const SCREENS_DIR = process.env.QUORVIN_SCREENS_DIR ?? join(UI_DIR, '../out/screens');

export interface WindowState {
  width: number;
  height: number;
  x: number;
  y: number;
  alwaysOnTop: boolean;
  shadow: boolean;
  drags: number;
  resizes: Array<{ width: number; height: number }>;
}

export interface FrontApp {
  appName: string;
  bundleId: string | null;
  windowTitle: string | null;
}

/** One desktop entry the bridge's application scan finds. */
export interface DesktopEntry {
  id: string;
  name: string;
  categories?: string[];
}

/**
 * The desktop the bridge runs on: a data directory for the database and an application
 * folder of desktop entries, both kept across restarts of the bridge and removed at the end.
 */
export class FakeDesktop {
  readonly root = mkdtempSync(join(tmpdir(), 'quorvin-e2e-'));
  readonly dataDir = join(this.root, 'data');
  /** XDG_DATA_HOME: its "applications" folder holds the entries. */
  readonly dataHome = join(this.root, 'share');
  /** XDG_DATA_DIRS: empty, so the machine's own applications stay out of the scan. */
  readonly dataDirs = join(this.root, 'system-share');

  constructor(entries: readonly DesktopEntry[]) {
    mkdirSync(this.dataDir);
    mkdirSync(join(this.dataHome, 'applications'), { recursive: true });
    mkdirSync(this.dataDirs);
    for (const entry of entries) {
      const lines = ['[Desktop Entry]', 'Type=Application', `Name=${entry.name}`, `Exec=/bin/false`];
      if (entry.categories) lines.push(`Categories=${entry.categories.join(';')};`);
      writeFileSync(join(this.dataHome, 'applications', entry.id), lines.join('\n') + '\n');
    }
  }

  remove(): void {
    rmSync(this.root, { recursive: true, force: true });
  }
}

/** The applications every journey's desktop has, by name order as the scan returns them. */
export const DESKTOP_APPS: readonly DesktopEntry[] = [
  { id: 'code.desktop', name: 'Visual Studio Code' },
  { id: 'firefox.desktop', name: 'Firefox', categories: ['Network', 'WebBrowser'] },
  { id: 'gimp.desktop', name: 'GIMP' },
  { id: 'slack.desktop', name: 'Slack' },
  { id: 'steam.desktop', name: 'Steam' },
  { id: 'org.gnome.Terminal.desktop', name: 'Terminal' },
];

/** quorvin-testbridge over a desktop's data directory; it may be killed and started again on it. */
export class TestBridgeProcess {
  private constructor(
    readonly port: number,
    readonly token: string,
    private readonly child: ChildProcess,
    /** Everything the bridge printed on standard output, line by line. */
    readonly lines: string[],
  ) {}

  /** `platform` is the text the core answers for the platform ("linux-x11", "linux-wayland"). */
  static async start(desktop: FakeDesktop, platform = 'linux-x11'): Promise<TestBridgeProcess> {
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      XDG_DATA_HOME: desktop.dataHome,
      XDG_DATA_DIRS: desktop.dataDirs,
      XDG_SESSION_TYPE: 'x11',
    };
    // No display: the app-control commands reach the core and fail there instead of
    // moving the windows of whoever runs the tests.
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(
      BRIDGE_PATH,
      ['--data-dir', desktop.dataDir, '--ui-dir', UI_DIST, '--port', '0', '--platform', platform],
      { stdio: ['ignore', 'pipe', 'inherit'], env },
    );
    const lines: string[] = [];
    // Start-up logs its own lines first; the ready line is the one JSON object.
    const ready = await new Promise<{ port: number; token: string }>((resolve, reject) => {
      child.once('error', reject);
      child.once('exit', (code) => reject(new Error(`quorvin-testbridge exited with ${code} before serving`)));
      createInterface({ input: child.stdout! }).on('line', (line) => {
        lines.push(line);
        if (!line.startsWith('{')) return;
        try {
          const parsed = JSON.parse(line) as { port?: unknown; token?: unknown };
          if (typeof parsed.port === 'number' && typeof parsed.token === 'string') {
            resolve({ port: parsed.port, token: parsed.token });
          }
        } catch {
          // Not the ready line.
        }
      });
    });
    child.removeAllListeners('exit');
    return new TestBridgeProcess(ready.port, ready.token, child, lines);
  }

  get origin(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  /** The page's address; the token travels once in the query. */
  get pageUrl(): string {
    return `${this.origin}/?token=${encodeURIComponent(this.token)}`;
  }

  async post(path: string, body: unknown): Promise<unknown> {
    const response = await fetch(this.origin + path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quorvin-Token': this.token },
      body: JSON.stringify(body),
    });
    expect(response.ok, `${path} answered HTTP ${response.status}`).toBe(true);
    return response.json();
  }

  /** Runs a command; returns its value or throws its error text. */
  async invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    const reply = (await this.post(`/invoke/${command}`, args)) as { ok?: T; error?: string };
    if (reply && typeof reply === 'object' && 'error' in reply) throw new Error(String(reply.error));
    return reply.ok as T;
  }

  /** Fixes the core's clock (local time = UTC + offset); null returns it to real time. */
  async setClock(time: { nowMs: number; utcOffsetMinutes?: number } | null): Promise<void> {
    await this.post('/__test/clock', time);
  }

  /** Sends a named event through the core's event sink. */
  async emit(name: string, payload: unknown): Promise<void> {
    await this.post('/__test/emit', { name, payload });
  }

  /** Makes the scripted probe report this app as frontmost (null: nothing in front). */
  async setFrontmost(app: FrontApp | null): Promise<void> {
    await this.post('/__test/frontmost', app);
  }

  /** What the scripted probe says of the desktop (the setup screen reads it on Wayland). */
  async setMonitorStatus(status: {
    backend: string;
    state: 'ready' | 'needs_step' | 'unavailable';
    explanation?: string;
    stepAction?: string;
    stepLabel?: string;
  }): Promise<void> {
    await this.post('/__test/monitor-status', status);
  }

  /** The browser tab the scripted probe reports while a browser is in front (null: none). */
  async setTab(tab: { browser: string; url: string; title: string; domain: string } | null): Promise<void> {
    await this.post('/__test/tab', tab);
  }

  /** The addresses the page asked the shell to open in the browser (recorded, never opened). */
  async externalUrls(): Promise<string[]> {
    const response = await fetch(`${this.origin}/__test/external`, { headers: { 'X-Quorvin-Token': this.token } });
    expect(response.ok, `/__test/external answered HTTP ${response.status}`).toBe(true);
    return ((await response.json()) as { urls: string[] }).urls;
  }

  /** What the recording window host saw: current size and place, always-on-top, every resize. */
  async windowState(): Promise<WindowState> {
    const response = await fetch(`${this.origin}/__test/window`, { headers: { 'X-Quorvin-Token': this.token } });
    expect(response.ok, `/__test/window answered HTTP ${response.status}`).toBe(true);
    return (await response.json()) as WindowState;
  }

  /** The lines printed so far that start with `prefix`. */
  linesStartingWith(prefix: string): string[] {
    return this.lines.filter((line) => line.startsWith(prefix));
  }

  get running(): boolean {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  /** Ends the process with `signal` and waits until it has gone. */
  async kill(signal: NodeJS.Signals): Promise<void> {
    if (!this.running) return;
    const exited = new Promise((done) => this.child.once('exit', done));
    this.child.kill(signal);
    await exited;
  }

  async stop(): Promise<void> {
    await this.kill('SIGTERM');
  }
}

/**
 * One instant shared by the page and the core. The page's timers run on Playwright's
 * paused fake clock and the core's on the bridge's fixed clock; both move only when a
 * test advances them, together.
 */
export class SharedClock {
  private current: number;

  constructor(
    private readonly page: Page,
    private bridge: TestBridgeProcess,
    start: number,
  ) {
    this.current = start;
  }

  get now(): number {
    return this.current;
  }

  /** Before the page loads: both clocks stand at the start instant. */
  async install(): Promise<void> {
    await this.bridge.setClock({ nowMs: this.current, utcOffsetMinutes: 0 });
    // An installed clock runs on by itself until paused, and cannot be paused in its
    // past: install a minute early, then jump to the start and stop there.
    await this.page.clock.install({ time: this.current - 60_000 });
    await this.page.clock.pauseAt(this.current);
  }

  /** The bridge was started again: it takes up the shared time. */
  async follow(bridge: TestBridgeProcess): Promise<void> {
    this.bridge = bridge;
    await bridge.setClock({ nowMs: this.current, utcOffsetMinutes: 0 });
  }

  /** Moves both clocks on by `ms`, firing the page's timers that fall due on the way. */
  async advance(ms: number): Promise<void> {
    this.current += ms;
    await this.bridge.setClock({ nowMs: this.current, utcOffsetMinutes: 0 });
    await this.page.clock.runFor(ms);
  }

  /** Advances in steps of `stepMs` until `locator` is visible (for chains of timers and commands). */
  async advanceUntilVisible(locator: Locator, stepMs: number, maxMs: number): Promise<void> {
    for (let spent = 0; ; spent += stepMs) {
      if (await locator.isVisible()) return;
      expect(spent, `still not visible after ${maxMs} ms of page time: ${locator}`).toBeLessThan(maxMs);
      await this.advance(stepMs);
    }
  }
}

// A checkerboard behind the page in screenshots: the window is transparent, so only the
// cards are the program's; the squares stand for whatever desktop lies behind it.
const CHECKERBOARD_CSS = `html {
  background-color: #ffffff !important;
  background-image: conic-gradient(#d4d4d8 25%, transparent 0 50%, #d4d4d8 0 75%, transparent 0) !important;
  background-size: 16px 16px !important;
}`;

/** The screens as a person sees them: the bar, its controls, and screenshots at the window's size. */
export class Screens {
  readonly console: string[] = [];
  /** What became of the page's event-stream requests: "requested", then "open" or "failed". */
  readonly eventStreams: string[] = [];

  constructor(
    readonly page: Page,
    private bridgeRef: () => TestBridgeProcess,
  ) {
    page.on('console', (message) => this.console.push(message.text()));
    const isStream = (url: string) => new URL(url).pathname === '/events';
    page.on('request', (request) => {
      if (isStream(request.url())) this.eventStreams.push('requested');
    });
    page.on('response', (response) => {
      if (isStream(response.url())) this.eventStreams.push(`open ${response.status()}`);
    });
    page.on('requestfailed', (request) => {
      if (isStream(request.url())) this.eventStreams.push(`failed ${request.failure()?.errorText}`);
    });
    // The page is laid out in the window the program asks for, as on the desktop: every
    // size the page requests from the window host becomes the viewport. The page sends its
    // resizes one after another, but the events that report them finished, and the viewport
    // changes they start, need not keep that order: a prompt opened straight after a panel
    // closed was left in the closed panel's bar-sized viewport, its buttons out of reach. So
    // the viewport always takes the size of the latest resize the page sent, one change at a
    // time.
    const isResize = (request: Request) => new URL(request.url()).pathname === '/invoke/resize_window';
    let latest: { width: number; height: number } | null = null;
    let applying = Promise.resolve();
    page.on('request', (request) => {
      if (!isResize(request)) return;
      const { width, height } = request.postDataJSON() as { width: number; height: number };
      latest = { width: Math.round(width), height: Math.round(height) };
    });
    page.on('requestfinished', (request) => {
      if (!isResize(request)) return;
      applying = applying
        .then(() => (latest ? page.setViewportSize(latest) : undefined))
        .catch(() => undefined);
    });
  }

  /** The window host's first size, before the page asks for any. */
  async startAtWindowSize(): Promise<void> {
    const window = await this.bridgeRef().windowState();
    await this.page.setViewportSize({ width: Math.round(window.width), height: Math.round(window.height) });
  }

  get bar(): Locator {
    return this.page.getByRole('toolbar', { name: 'Quorvin' });
  }

  button(name: string | RegExp): Locator {
    return this.page.getByRole('button', { name, exact: typeof name === 'string' ? true : undefined });
  }

  dialog(name: string | RegExp): Locator {
    return this.page.getByRole('dialog', { name });
  }

  /** The bar's clock text, "m:ss / m:ss". */
  get barClock(): Locator {
    return this.bar.getByText(/^\d+:\d\d \/ \d+:\d\d$/);
  }

  /** The score disc's figure. */
  get score(): Locator {
    return this.bar.getByRole('img', { name: /^Bandwidth/ });
  }

  linesStartingWith(prefix: string): string[] {
    return this.console.filter((line) => line.startsWith(prefix));
  }

  /**
   * Waits until the window has the size of `key`, as the program asked the window host;
   * `soft` records a mismatch and lets the journey go on.
   */
  async expectWindow(key: PanelKey, options: { soft?: boolean } = {}): Promise<void> {
    const { width, height } = PANEL_SIZES[key];
    await (options.soft ? expect.soft : expect)
      .poll(async () => {
        const window = await this.bridgeRef().windowState();
        return `${window.width}x${window.height}`;
      }, { message: `window sized for ${key}` })
      .toBe(`${width}x${height}`);
  }

  /**
   * Saves the page as the window shows it: the viewport takes the window's recorded size
   * (after waiting for `key`'s size, when given), animations run to their end unless
   * `animations` is 'allow' (a screen whose one-off animation lasts as long as the screen, such
   * as the delay gate's emptying bar, is shot as it stands).
   */
  async shoot(name: string, key?: PanelKey, { animations = 'disabled' }: { animations?: 'disabled' | 'allow' } = {}): Promise<void> {
    if (key) await this.expectWindow(key);
    const window = await this.bridgeRef().windowState();
    await this.page.setViewportSize({ width: Math.round(window.width), height: Math.round(window.height) });
    const style = await this.page.addStyleTag({ content: CHECKERBOARD_CSS });
    try {
      await this.page.screenshot({ path: join(SCREENS_DIR, `${name}.png`), animations });
    } finally {
      await style.evaluate((element) => (element as Element).remove());
    }
  }
}

/** Reads the badge catalogue the page and the core share. */
export function badgeCatalogue(): Array<{ id: string; name: string }> {
  return JSON.parse(readFileSync(join(UI_DIR, 'src/badges/catalogue.json'), 'utf8')) as Array<{ id: string; name: string }>;
}

/** A desktop with the journey applications and a bridge on it; the bridge may be replaced. */
export interface BridgeHolder {
  desktop: FakeDesktop;
  current: TestBridgeProcess;
  /** Kills the bridge with SIGKILL and starts a new one on the same data directory. */
  crashAndRestart(): Promise<TestBridgeProcess>;
}

export const test = base.extend<{
  platform: string;
  bridges: BridgeHolder;
  bridge: TestBridgeProcess;
  screens: Screens;
}>({
  platform: ['linux-x11', { option: true }],
  bridges: async ({ platform }, use) => {
    const desktop = new FakeDesktop(DESKTOP_APPS);
    const started: TestBridgeProcess[] = [await TestBridgeProcess.start(desktop, platform)];
    const holder: BridgeHolder = {
      desktop,
      get current() {
        return started[started.length - 1];
      },
      async crashAndRestart() {
        await started[started.length - 1].kill('SIGKILL');
        started.push(await TestBridgeProcess.start(desktop, platform));
        return started[started.length - 1];
      },
    };
    await use(holder);
    for (const bridge of started) await bridge.stop();
    desktop.remove();
  },
  bridge: async ({ bridges }, use) => {
    await use(bridges.current);
  },
  screens: async ({ page, bridges }, use) => {
    const screens = new Screens(page, () => bridges.current);
    await screens.startAtWindowSize();
    await use(screens);
  },
});

export { expect };
