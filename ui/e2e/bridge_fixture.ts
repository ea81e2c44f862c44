import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { test as base, expect, type Locator, type Page } from '@playwright/test';

// The package is an ES module, so paths come from import.meta.url, not __dirname.
const UI_DIR = fileURLToPath(new URL('..', import.meta.url));
/** The bridge binary: QUORVIN_TESTBRIDGE, else where `make` builds it. */
export const BRIDGE_PATH =
  process.env.QUORVIN_TESTBRIDGE ?? join(UI_DIR, '../build/tools/testbridge/quorvin-testbridge');
/** The built bundle the bridge serves: QUORVIN_UI_DIST, else ui/dist. */
export const UI_DIST = process.env.QUORVIN_UI_DIST ?? join(UI_DIR, 'dist');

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

/** One quorvin-testbridge over a fresh data directory, stopped at the end of the test. */
export class TestBridgeProcess {
  private constructor(
    readonly port: number,
    readonly token: string,
    private readonly child: ChildProcess,
    private readonly dataDir: string,
  ) {}

  static async start(extraArgs: string[] = []): Promise<TestBridgeProcess> {
    const dataDir = mkdtempSync(join(tmpdir(), 'quorvin-e2e-'));
    const child = spawn(BRIDGE_PATH, ['--data-dir', dataDir, '--ui-dir', UI_DIST, '--port', '0', ...extraArgs], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    // Start-up logs its own lines first; the ready line is the one JSON object.
    const ready = await new Promise<{ port: number; token: string }>((resolve, reject) => {
      child.once('error', reject);
      child.once('exit', (code) => reject(new Error(`quorvin-testbridge exited with ${code} before serving`)));
      createInterface({ input: child.stdout! }).on('line', (line) => {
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
    return new TestBridgeProcess(ready.port, ready.token, child, dataDir);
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

  /** Makes the fake window source report this app as frontmost. */
  async setFrontmost(app: { appName: string; bundleId: string | null; windowTitle: string | null }): Promise<void> {
    await this.post('/__test/frontmost', app);
  }

  /** What the recording window host saw: current size and place, always-on-top, every resize. */
  async windowState(): Promise<WindowState> {
    const response = await fetch(`${this.origin}/__test/window`, { headers: { 'X-Quorvin-Token': this.token } });
    expect(response.ok, `/__test/window answered HTTP ${response.status}`).toBe(true);
    return (await response.json()) as WindowState;
  }

  async stop(): Promise<void> {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const exited = new Promise((done) => this.child.once('exit', done));
      this.child.kill('SIGTERM');
      await exited;
    }
    rmSync(this.dataDir, { recursive: true, force: true });
  }
}

/** The heads-up bar as a test sees it. */
export class Hud {
  constructor(readonly page: Page) {}
  get start(): Locator {
    return this.page.getByTestId('hud.start');
  }
  get stop(): Locator {
    return this.page.getByTestId('hud.stop');
  }
  get endConfirm(): Locator {
    return this.page.getByTestId('hud.end-confirm');
  }
  get screen(): Locator {
    return this.page.getByTestId('hud.screen');
  }
  get bandwidth(): Locator {
    return this.page.getByTestId('hud.bandwidth');
  }
  get delayGate(): Locator {
    return this.page.getByTestId('hud.delay-gate');
  }
  async sessionId(): Promise<string> {
    return (await this.page.getByTestId('hud.bar').getAttribute('data-session-id')) ?? '';
  }
  async bandwidthValue(): Promise<number> {
    return Number(await this.bandwidth.textContent());
  }
}

export const test = base.extend<{ bridge: TestBridgeProcess; hud: Hud }>({
  // eslint-disable-next-line no-empty-pattern
  bridge: async ({}, use) => {
    const bridge = await TestBridgeProcess.start();
    await use(bridge);
    await bridge.stop();
  },
  hud: async ({ page }, use) => {
    await use(new Hud(page));
  },
});

export { expect };
