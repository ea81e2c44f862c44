import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { RoleLocator, type RoleOptions } from './page_queries';
import { DEFAULT_TIMEOUT_MS, waitFor } from './wait';
import { topLevelWindowsOfPid } from './x11';
import { onSway, windowsOfPid as swayWindowsOfPid } from '../e2e-wayland/sway';

const UI_DIR = fileURLToPath(new URL('..', import.meta.url));
// The client's HTTP executor is a folder module, which only require() resolves.
const { Executor, HttpClient } = createRequire(import.meta.url)(
  'selenium-webdriver/http',
) as typeof import('selenium-webdriver/http');

/** The program under test: QUORVIN_BINARY, else the one `make` builds (with automation). */
export const QUORVIN_BINARY = process.env.QUORVIN_BINARY ?? join(UI_DIR, '../build/quorvin');
const WEBDRIVER_BINARY = process.env.WEBKIT_WEBDRIVER ?? 'WebKitWebDriver';

/** What the program prints once its start-up sequence is through. */
export const STARTED = 'Quorvin initialized successfully';

/**
 * The locale of the desktop session the tests play: a user's desktop has one, whatever the
 * machine running the tests was started with (CI containers often have none, "C").
 */
export const DESKTOP_LOCALE = 'en_US.UTF-8';

/** Sends `signal` to `pid` unless it has already gone. */
function signalIfRunning(pid: number, signal: NodeJS.Signals): void {
  try {
    process.kill(pid, signal);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== 'ESRCH') throw error;
  }
}

/**
 * A user of the desktop, fresh for each test: home, data, configuration, cache and runtime
 * folders of their own, and a data folder listed first in XDG_DATA_DIRS where the test puts
 * the desktop entries of the user's applications.
 */
export class TestHome {
  private constructor(readonly root: string) {}

  static create(): TestHome {
    const root = mkdtempSync(join(tmpdir(), 'quorvin-desktop-'));
    for (const dir of ['home', 'data', 'config', 'cache', 'share']) mkdirSync(join(root, dir));
    mkdirSync(join(root, 'runtime'));
    chmodSync(join(root, 'runtime'), 0o700);
    return new TestHome(root);
  }

  get shareDir(): string {
    return join(this.root, 'share');
  }

  /** The program's database in this user's data directory. */
  get databasePath(): string {
    return join(this.root, 'data', 'app.quorvin.desktop', 'quorvin.db');
  }

  /** The environment of a program run as this user; `locale` is the session's LANG. */
  env(locale = DESKTOP_LOCALE): NodeJS.ProcessEnv {
    const inherited = { ...process.env };
    delete inherited.LC_ALL;
    delete inherited.LANGUAGE;
    return {
      ...inherited,
      LANG: locale,
      HOME: join(this.root, 'home'),
      XDG_DATA_HOME: join(this.root, 'data'),
      XDG_CONFIG_HOME: join(this.root, 'config'),
      XDG_CACHE_HOME: join(this.root, 'cache'),
      XDG_RUNTIME_DIR: join(this.root, 'runtime'),
      // The system folders stay: GTK and WebKit find their schemas and MIME data there.
      XDG_DATA_DIRS: [this.shareDir, '/usr/local/share', '/usr/share'].join(':'),
    };
  }

  remove(): void {
    rmSync(this.root, { recursive: true, force: true, maxRetries: 5 });
  }
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

function parentOf(pid: number): number | null {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

function commandOf(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

/** Every process below `pid` (the web and network processes of WebKit, their sandbox). */
function descendants(pid: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    const child = Number(entry);
    if (!Number.isInteger(child)) continue;
    const parent = parentOf(child);
    if (parent !== null) children.set(parent, [...(children.get(parent) ?? []), child]);
  }
  const found: number[] = [];
  const queue = [pid];
  while (queue.length > 0) {
    for (const child of children.get(queue.pop()!) ?? []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

export interface LaunchOptions {
  /**
   * False leaves out the --automation switch. The server may still open a session then, but
   * the program offers it nothing to drive.
   */
  automation?: boolean;
  /** LANG of the program's session; DESKTOP_LOCALE when not given. */
  locale?: string;
  /** Variables added to the program's environment (a session bus, the accessibility bridge). */
  env?: NodeJS.ProcessEnv;
}

/** No WebDriver session could be had; `lines` is what the server and the program printed. */
export class NoSessionError extends Error {
  constructor(
    message: string,
    readonly lines: string[],
  ) {
    super(`${message}\n${lines.join('\n')}`);
  }
}

/** Whether a process is still alive (a zombie counts as gone). */
export function isRunning(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

// Servers still running, so that a test runner that ends abruptly (a timeout, Ctrl+C) takes
// them and the programs they started along instead of leaving them behind.
const liveServers = new Set<ChildProcess>();
process.on('exit', () => {
  for (const server of liveServers) {
    for (const pid of [...descendants(server.pid!), server.pid!]) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Already gone.
      }
    }
  }
});

/** A WebKitWebDriver answering on a free loopback port, its output collected line by line. */
async function startServer(env: NodeJS.ProcessEnv): Promise<{ server: ChildProcess; port: number; lines: string[] }> {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const lines: string[] = [];
    const server = spawn(WEBDRIVER_BINARY, [`--port=${port}`, '--host=127.0.0.1'], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    liveServers.add(server);
    server.once('exit', () => liveServers.delete(server));
    for (const stream of [server.stdout!, server.stderr!]) {
      createInterface({ input: stream }).on('line', (line) => lines.push(line));
    }
    const exited = new Promise<never>((_, reject) =>
      server.once('exit', (code) => reject(new Error(`WebKitWebDriver exited (${code}):\n${lines.join('\n')}`))),
    );
    exited.catch(() => undefined);
    try {
      await Promise.race([
        exited,
        waitFor('WebKitWebDriver to answer', async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok, {
          timeout: 20_000,
        }),
      ]);
      return { server, port, lines };
    } catch (error) {
      server.kill('SIGKILL');
      // Another process may have taken the port between choosing it and binding it.
      if (attempt === 3) throw error;
    }
  }
}

/**
 * The real quorvin, started by WebKitGTK's WebDriver server with --automation and driven
 * through it: each instance owns its own WebKitWebDriver, whose output (and so the
 * program's, which inherits it) is collected line by line.
 */
export class Quorvin {
  private constructor(
    readonly home: TestHome,
    readonly driver: WebDriver,
    readonly pid: number,
    private readonly server: ChildProcess,
    readonly lines: string[],
  ) {}

  /** Starts the program through a new WebDriver session. */
  static async launch(home: TestHome, { automation = true, locale, env }: LaunchOptions = {}): Promise<Quorvin> {
    // scripts/with-gnome --shell names a GNOME Shell's Wayland display and its start script.
    const onGnome = Boolean(process.env.QUORVIN_GNOME_START && process.env.WAYLAND_DISPLAY);
    if (!process.env.DISPLAY && !onSway() && !onGnome) {
      throw new Error(
        'No DISPLAY: run the desktop tests under scripts/with-xvfb --compositor (or scripts/with-sway, scripts/with-gnome --shell)',
      );
    }
    if (!existsSync(QUORVIN_BINARY)) throw new Error(`${QUORVIN_BINARY} is not built`);
    const { server, port, lines } = await startServer({ ...home.env(locale), ...env });

    let driver: WebDriver;
    try {
      const capabilities = new Capabilities({
        'webkitgtk:browserOptions': { binary: QUORVIN_BINARY, args: automation ? ['--automation'] : [] },
      });
      // The name the program gives its automation sessions. Without the switch no name is
      // asked for, so that only the missing automation can stand in the way of a session.
      if (automation) capabilities.setBrowserName('quorvin');
      const session = WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)), capabilities);
      // A program that does not accept automation never answers the server, which would
      // wait for it forever.
      driver = await Promise.race([
        session,
        new Promise<never>((_, reject) => setTimeout(() => reject(new Error('no answer within 60 s')), 60_000)),
      ]);
    } catch (error) {
      // The server and whatever it started.
      for (const pid of [server.pid!, ...descendants(server.pid!)]) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // Already gone.
        }
      }
      const hint = lines.some((line) => line.startsWith('[Shell] Automation allowed'))
        ? ''
        : '\nThe program did not allow automation: build it with -DQUORVIN_TEST_AUTOMATION=ON (make test does).';
      throw new NoSessionError(`No WebDriver session with ${QUORVIN_BINARY}: ${String(error)}${hint}`, lines);
    }
    const pid = await waitFor('the quorvin process', () => {
      for (const entry of readdirSync('/proc')) {
        const candidate = Number(entry);
        if (Number.isInteger(candidate) && parentOf(candidate) === server.pid && commandOf(candidate) === 'quorvin') {
          return candidate;
        }
      }
      return null;
    });
    return new Quorvin(home, driver, pid, server, lines);
  }

  /** A control of the page, by role and accessible name. */
  getByRole(role: string, options: RoleOptions = {}): RoleLocator {
    return new RoleLocator(this.driver, role, options);
  }

  /** Everything the page shows as text right now. */
  async pageText(): Promise<string> {
    return (await this.driver.executeScript('return document.body.innerText')) as string;
  }

  /**
   * Waits until the page shows `text`. A string is compared without regard to case, since
   * the screens capitalise some of their texts by style and the rendered text follows it.
   */
  async waitForText(text: string | RegExp, timeout = DEFAULT_TIMEOUT_MS): Promise<void> {
    const matches = (page: string) =>
      typeof text === 'string' ? page.toLowerCase().includes(text.toLowerCase()) : text.test(page);
    let last = '';
    await waitFor(`the page to show ${String(text)}`, async () => matches((last = await this.pageText())), {
      timeout,
    }).catch((error: Error) => {
      throw new Error(`${error.message}; the page shows:\n${last}`);
    });
  }

  /** The number of output lines so far, to look only at what comes after. */
  mark(): number {
    return this.lines.length;
  }

  /** Output lines (stdout and stderr) from `from` on that contain `text` or match it. */
  linesMatching(text: string | RegExp, from = 0): string[] {
    return this.lines.slice(from).filter((line) => (typeof text === 'string' ? line.includes(text) : text.test(line)));
  }

  /** Waits for an output line from `from` on and returns it. */
  async waitForLine(text: string | RegExp, { from = 0, timeout = DEFAULT_TIMEOUT_MS } = {}): Promise<string> {
    return waitFor(`the output line ${String(text)}`, () => this.linesMatching(text, from)[0] ?? null, { timeout });
  }

  /** The program's one window, once it is mapped. */
  async mainWindow(): Promise<string> {
    return waitFor('the quorvin window', () => (onSway() ? swayWindowsOfPid : topLevelWindowsOfPid)(this.pid)[0] ?? null);
  }

  /** Ends the program the hard way: no handler runs, nothing is flushed or closed. */
  async killHard(): Promise<void> {
    const helpers = descendants(this.pid);
    process.kill(this.pid, 'SIGKILL');
    await waitFor('quorvin to die', () => !isRunning(this.pid));
    await this.reap(helpers);
    await this.closeServer();
  }

  /** Ends the program through its own clean shutdown, then the WebDriver server. */
  async stop(): Promise<void> {
    if (isRunning(this.pid)) {
      const helpers = descendants(this.pid);
      // The program may end by itself between the look and the signal (a test that quit it).
      signalIfRunning(this.pid, 'SIGTERM');
      await waitFor('quorvin to exit', () => !isRunning(this.pid), { timeout: 20_000 }).catch(() => {
        signalIfRunning(this.pid, 'SIGKILL');
      });
      await this.reap(helpers);
    }
    await this.closeServer();
  }

  /** WebKit's helper processes end by themselves once the program is gone; waits for that. */
  private async reap(helpers: number[]): Promise<void> {
    await waitFor('WebKit helper processes to end', () => helpers.every((pid) => !isRunning(pid)), {
      timeout: 20_000,
    }).catch(() => {
      for (const pid of helpers.filter(isRunning)) process.kill(pid, 'SIGKILL');
    });
  }

  private async closeServer(): Promise<void> {
    // The session's browser is gone; deleting it only tidies the server up.
    await Promise.race([this.driver.quit().catch(() => undefined), new Promise((done) => setTimeout(done, 5_000))]);
    if (this.server.exitCode === null && this.server.signalCode === null) {
      const gone = new Promise((done) => this.server.once('exit', done));
      this.server.kill('SIGTERM');
      await gone;
    }
  }

  /** The collected output, for a failing test's report. */
  output(): string {
    return this.lines.join('\n');
  }
}
