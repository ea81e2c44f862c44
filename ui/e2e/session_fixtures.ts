import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { test as base, expect, type Locator, type Page } from '@playwright/test';

const UI_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const BRIDGE = process.env.QUORVIN_TESTBRIDGE ?? resolve(UI_DIR, '../build/tools/testbridge/quorvin-testbridge');

/** One running test bridge over a fresh data directory. */
export class Bridge {
  constructor(
    readonly port: number,
    readonly token: string,
    private readonly child: ChildProcess,
    private readonly dataDir: string,
  ) {}

  static async start(): Promise<Bridge> {
    const dataDir = mkdtempSync(join(tmpdir(), 'quorvin-e2e-'));
    const child = spawn(BRIDGE, ['--data-dir', dataDir, '--ui-dir', join(UI_DIR, 'dist'), '--port', '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const lines = createInterface({ input: child.stdout! });
    const ready = await new Promise<{ port: number; token: string }>((resolveReady, reject) => {
      child.once('error', reject);
      child.once('exit', (code) => reject(new Error(`quorvin-testbridge exited with ${code}`)));
      lines.on('line', (line) => {
        if (!line.startsWith('{')) return;
        try {
          const parsed = JSON.parse(line) as { port?: number; token?: string };
          if (typeof parsed.port === 'number' && typeof parsed.token === 'string') {
            resolveReady({ port: parsed.port, token: parsed.token });
          }
        } catch {
          // Not the ready line; the bridge logs other lines too.
        }
      });
    });
    return new Bridge(ready.port, ready.token, child, dataDir);
  }

  get origin(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  /** The page's address; the token travels once in the query. */
  get pageUrl(): string {
    return `${this.origin}/?token=${encodeURIComponent(this.token)}`;
  }

  private async post(path: string, body: unknown): Promise<unknown> {
    const response = await fetch(`${this.origin}${path}`, {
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

  async setFrontmost(app: { appName: string; bundleId: string | null; windowTitle: string | null }): Promise<void> {
    await this.post('/__test/frontmost', app);
  }

  /** What the recording window host saw: current size, always-on-top, every resize. */
  async windowState(): Promise<{ width: number; height: number; alwaysOnTop: boolean; resizes: Array<{ width: number; height: number }> }> {
    const response = await fetch(`${this.origin}/__test/window`, { headers: { 'X-Quorvin-Token': this.token } });
    expect(response.ok, `/__test/window answered HTTP ${response.status}`).toBe(true);
    return response.json();
  }

  async stop(): Promise<void> {
    if (this.child.exitCode === null) {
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

export const test = base.extend<{ bridge: Bridge; hud: Hud }>({
  // eslint-disable-next-line no-empty-pattern
  bridge: async ({}, use) => {
    const bridge = await Bridge.start();
    await use(bridge);
    await bridge.stop();
  },
  hud: async ({ page }, use) => {
    await use(new Hud(page));
  },
});

export { expect };
