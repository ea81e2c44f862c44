// A session meets a real browser: Debian's Chromium in a window on the test's
// X display, with the companion extension loaded unpacked and the real native
// host installed in its temporary profile, reporting to the real core behind
// the test bridge (X11 probe). A local server on 127.0.0.1 stands for a
// distracting site and a work site, each under its own host name.
//
// CMake copies this file into the build folder, filling in the paths below.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium, test, expect, type BrowserContext, type Page, type Worker } from '@playwright/test';
import { FakeDesktop, SharedClock, Screens } from '@QUORVIN_UI_DIR@/e2e/bridge_fixture';
import { calibrate, setUpSession, MORNING, RESTED } from '@QUORVIN_UI_DIR@/e2e/journeys';

const BRIDGE = '@QUORVIN_TESTBRIDGE@';
const HOST = '@QUORVIN_BROWSER_HOST@';
const EXTENSION = '@QUORVIN_EXTENSION_DIR@';
const UI_DIST = '@QUORVIN_UI_DIR@/dist';
const EXTENSION_ID = 'manlkblglkjgemmjokegglcbhbjmmmom';
// A reserved top-level domain: no browser upgrades it to HTTPS, and the name
// still reads as video entertainment to the page's rules.
const DISTRACTION = 'www.youtube.test';
const DOMAIN = 'youtube.test';
// The work site, under a reserved name too; the session whitelists it.
const WORK_SITE = 'docs.work.test';
const WORK_TITLE = 'Work notes';

// Six applications, as the wizard's scan expects; Chromium is the browser.
const APPS = [
  { id: 'code.desktop', name: 'Visual Studio Code' },
  { id: 'chromium.desktop', name: 'Chromium', categories: ['Network', 'WebBrowser'] },
  { id: 'gimp.desktop', name: 'GIMP' },
  { id: 'slack.desktop', name: 'Slack' },
  { id: 'steam.desktop', name: 'Steam' },
  { id: 'org.gnome.Terminal.desktop', name: 'Terminal' },
];

/** The test bridge on the X display, with the real probe and a private runtime folder. */
class XBridge {
  readonly lines: string[] = [];
  port = 0;
  token = '';
  private constructor(private readonly child: ChildProcess) {}

  static async start(desktop: FakeDesktop, runtimeDir: string): Promise<XBridge> {
    const env = { ...process.env, XDG_DATA_HOME: desktop.dataHome, XDG_DATA_DIRS: desktop.dataDirs, XDG_RUNTIME_DIR: runtimeDir, XDG_SESSION_TYPE: 'x11' };
    const child = spawn(BRIDGE, ['--data-dir', desktop.dataDir, '--ui-dir', UI_DIST, '--port', '0', '--platform', 'linux-x11', '--probe', 'x11'], {
      stdio: ['ignore', 'pipe', 'inherit'],
      env,
    });
    const bridge = new XBridge(child);
    await new Promise<void>((resolve, reject) => {
      child.once('exit', (code) => reject(new Error(`quorvin-testbridge exited with ${code}`)));
      createInterface({ input: child.stdout! }).on('line', (line) => {
        bridge.lines.push(line);
        if (!line.startsWith('{')) return;
        try {
          const ready = JSON.parse(line) as { port: number; token: string };
          bridge.port = ready.port;
          bridge.token = ready.token;
          resolve();
        } catch {
          // Not the ready line.
        }
      });
    });
    child.removeAllListeners('exit');
    return bridge;
  }

  get pageUrl(): string {
    return `http://127.0.0.1:${this.port}/?token=${encodeURIComponent(this.token)}`;
  }

  async setClock(time: { nowMs: number; utcOffsetMinutes?: number } | null): Promise<void> {
    const response = await fetch(`http://127.0.0.1:${this.port}/__test/clock`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quorvin-Token': this.token },
      body: JSON.stringify(time),
    });
    expect(response.ok).toBe(true);
  }

  linesContaining(text: string): string[] {
    return this.lines.filter((line) => line.includes(text));
  }

  async stop(): Promise<void> {
    if (this.child.exitCode !== null) return;
    const exited = new Promise((done) => this.child.once('exit', done));
    this.child.kill('SIGTERM');
    await exited;
  }
}

/** Serves the work site's page under its name and the distraction's under any other. */
async function serveSite(): Promise<{ server: Server; port: number }> {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    if ((request.headers.host ?? '').split(':')[0] === WORK_SITE) {
      response.end(`<!doctype html><title>${WORK_TITLE}</title><h1>The plan for today</h1>`);
    } else {
      response.end('<!doctype html><title>Cat videos</title><h1>Cat videos all day</h1>');
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  return { server, port: typeof address === 'object' && address ? address.port : 0 };
}

/** Chromium in a window with the companion, its profile knowing the real host. */
async function launchCompanionBrowser(profile: string, runtimeDir: string, sitePort: number): Promise<BrowserContext> {
  const hosts = join(profile, 'NativeMessagingHosts');
  mkdirSync(hosts, { recursive: true });
  writeFileSync(
    join(hosts, 'app.quorvin.browser_host.json'),
    JSON.stringify({ name: 'app.quorvin.browser_host', description: 'Quorvin', path: HOST, type: 'stdio', allowed_origins: [`chrome-extension://${EXTENSION_ID}/`] }),
  );
  return chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: false,
    ignoreDefaultArgs: ['--disable-extensions', '--disable-component-extensions-with-background-pages'],
    args: [
      '--no-sandbox',
      '--no-first-run',
      '--disable-gpu',
      `--disable-extensions-except=${EXTENSION}`,
      `--load-extension=${EXTENSION}`,
      `--host-resolver-rules=MAP ${DISTRACTION}:80 127.0.0.1:${sitePort}, MAP ${WORK_SITE}:80 127.0.0.1:${sitePort}`,
    ],
    env: { ...process.env, XDG_RUNTIME_DIR: runtimeDir },
  });
}

interface World {
  desktop: FakeDesktop;
  bridge: XBridge;
  runtimeDir: string;
  profile: string;
  site: { server: Server; port: number };
  screens: Screens;
  clock: SharedClock;
  browser?: BrowserContext;
}

async function startWorld(page: Page): Promise<World> {
  const desktop = new FakeDesktop(APPS);
  const runtimeDir = mkdtempSync(join(tmpdir(), 'quorvin-runtime-'));
  const profile = mkdtempSync(join(tmpdir(), 'quorvin-chromium-'));
  const bridge = await XBridge.start(desktop, runtimeDir);
  const site = await serveSite();
  const screens = new Screens(page, () => bridge as never);
  const clock = new SharedClock(page, bridge as never, MORNING);
  await clock.install();
  await page.goto(bridge.pageUrl);
  await calibrate(screens, RESTED);
  return { desktop, bridge, runtimeDir, profile, site, screens, clock };
}

async function endWorld(world: World): Promise<void> {
  await world.browser?.close();
  await world.bridge.stop();
  world.site.server.close();
  world.desktop.remove();
  rmSync(world.runtimeDir, { recursive: true, force: true });
  rmSync(world.profile, { recursive: true, force: true });
}

/** Opens the distracting site in the companion's window, in front of everything. */
async function openDistraction(world: World): Promise<Page> {
  world.browser = await launchCompanionBrowser(world.profile, world.runtimeDir, world.site.port);
  // A blank first tab keeps the browser open once the site's tab is closed.
  if (world.browser.pages().length === 0) await world.browser.newPage();
  const site = await world.browser.newPage();
  await site.goto(`http://${DISTRACTION}/`);
  await site.bringToFront();
  await expect(site).toHaveTitle('Cat videos');
  return site;
}

/** xdotool on the test's display: the program's own window control goes through libxdo the same way. */
function xdotool(...args: string[]): string {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

/** The X window of the companion's Chromium while it shows a tab titled `title`. */
async function chromiumWindowShowing(title: string): Promise<string> {
  let window = '';
  await expect
    .poll(
      () => {
        try {
          window = xdotool('search', '--onlyvisible', '--name', `^${title} - Chromium$`).split('\n')[0];
        } catch {
          // xdotool fails when no window matches yet.
          window = '';
        }
        return window;
      },
      { timeout: 15_000 },
    )
    .not.toBe('');
  return window;
}

/** The companion's service worker, through which the test asks Chromium what it shows. */
async function companionWorker(context: BrowserContext): Promise<Worker> {
  const ours = (worker: Worker) => worker.url().startsWith(`chrome-extension://${EXTENSION_ID}/`);
  return context.serviceWorkers().find(ours) ?? (await context.waitForEvent('serviceworker', { predicate: ours, timeout: 30_000 }));
}

interface WindowSeen {
  state: string;
  focused: boolean;
  activeUrl: string;
}

/** Chromium's own account of its windows: state, focus and the active tab's address. */
async function windowsSeenByChromium(worker: Worker): Promise<WindowSeen[]> {
  return worker.evaluate(async () => {
    interface Tab { active: boolean; url?: string }
    interface Win { state: string; focused: boolean; tabs?: Tab[] }
    const api = (globalThis as unknown as { chrome: { windows: { getAll(options: object): Promise<Win[]> } } }).chrome;
    const windows = await api.windows.getAll({ populate: true, windowTypes: ['normal'] });
    return windows.map((w) => ({ state: w.state, focused: w.focused, activeUrl: w.tabs?.find((t) => t.active)?.url ?? '' }));
  });
}

test.beforeAll(() => {
  test.skip(!existsSync(join(UI_DIST, 'index.html')), 'the UI bundle is not built (make ui)');
  test.skip(!process.env.DISPLAY, 'no X display (run through scripts/with-xvfb)');
});

test('Flow: a distracting site in the real browser raises the delay gate', async ({ page }) => {
  const world = await startWorld(page);
  try {
    await setUpSession(world.screens, world.clock, { intention: 'Ship the companion', mode: 'Flow', duration: 25, apps: ['Chromium'], domains: ['github.com'] });
    await openDistraction(world);
    await expect.poll(() => world.bridge.linesContaining('[Telemetry] Browser companion connected').length, { timeout: 30_000 }).toBeGreaterThan(0);
    await expect(page.getByRole('dialog', { name: 'Delay Gate' })).toBeVisible({ timeout: 30_000 });
    await expect(page.getByRole('dialog', { name: 'Delay Gate' })).toContainText(DOMAIN);
    expect(world.screens.linesStartingWith(`[DelayGate] Triggering for ${DOMAIN} in Chromium`).length).toBeGreaterThan(0);
  } finally {
    await endWorld(world);
  }
});

test('Legend: "Return to Work" closes the distracting tab through the companion', async ({ page }) => {
  const world = await startWorld(page);
  try {
    await setUpSession(world.screens, world.clock, { intention: 'Ship the companion', mode: 'Legend', duration: 25, apps: ['Chromium'], domains: ['github.com'] });
    const site = await openDistraction(world);
    const block = page.getByRole('dialog', { name: 'Distraction Detected' });
    await expect(block).toBeVisible({ timeout: 30_000 });
    await expect(block).toContainText(DOMAIN);
    const closed = site.waitForEvent('close', { timeout: 10_000 });
    await page.getByRole('button', { name: 'Return to Work' }).click();
    await closed;
    expect(world.browser!.pages().map((p) => new URL(p.url()).hostname)).not.toContain(DISTRACTION);
    await expect.poll(() => world.bridge.linesContaining('[Telemetry] Successfully closed tab in: Chromium').length).toBe(1);
  } finally {
    await endWorld(world);
  }
});

test('Flow: after a minimise and restore the companion still reports, and "Return to Work" brings the work tab back', async ({ page }) => {
  const world = await startWorld(page);
  try {
    await setUpSession(world.screens, world.clock, { intention: 'Ship the companion', mode: 'Flow', duration: 25, apps: ['Chromium'], domains: [WORK_SITE] });
    world.browser = await launchCompanionBrowser(world.profile, world.runtimeDir, world.site.port);
    const worker = await companionWorker(world.browser);
    const behind = world.browser.pages()[0] ?? (await world.browser.newPage());
    const work = await world.browser.newPage();
    await work.goto(`http://${WORK_SITE}/`);
    await work.bringToFront();
    await expect(work).toHaveTitle(WORK_TITLE);
    await expect
      .poll(() => world.screens.linesStartingWith(`[Telemetry] 🌐 Tab switch: ${WORK_SITE} |`).length, { timeout: 30_000 })
      .toBeGreaterThan(0);
    // The distraction loads in the tab behind the work tab; a tab in the
    // background is not reported, so nothing is raised yet.
    await behind.goto(`http://${DISTRACTION}/`);
    await expect(behind).toHaveTitle('Cat videos');
    expect(await windowsSeenByChromium(worker)).toEqual([{ state: 'normal', focused: true, activeUrl: `http://${WORK_SITE}/` }]);

    // Minimised and restored through the window manager, the way the
    // program's own minimise and focus do it (libxdo); Chromium's own account
    // says when each has happened.
    const window = await chromiumWindowShowing(WORK_TITLE);
    xdotool('windowminimize', window);
    await expect.poll(async () => (await windowsSeenByChromium(worker)).map((w) => w.state)).toEqual(['minimized']);
    xdotool('windowactivate', window);
    await expect
      .poll(async () => (await windowsSeenByChromium(worker)).map((w) => [w.state, w.focused]))
      .toEqual([['normal', true]]);

    // The user switches to the first tab from the keyboard: that switch must
    // still reach the core and raise the gate, the first one of the session.
    const gate = page.getByRole('dialog', { name: 'Delay Gate' });
    expect(await gate.isVisible()).toBe(false);
    expect(world.screens.linesStartingWith(`[DelayGate] Triggering for ${DOMAIN}`)).toEqual([]);
    xdotool('key', '--clearmodifiers', 'ctrl+1');
    await expect.poll(async () => (await windowsSeenByChromium(worker)).map((w) => w.activeUrl)).toEqual([`http://${DISTRACTION}/`]);
    await expect(gate).toBeVisible({ timeout: 30_000 });
    await expect(gate).toContainText(DOMAIN);
    expect(world.screens.linesStartingWith(`[DelayGate] Triggering for ${DOMAIN} in Chromium`).length).toBeGreaterThan(0);

    await gate.getByRole('button', { name: 'Return to Work' }).click();
    await expect(gate).toBeHidden();
    // The work tab is in front again, in a window that is neither minimised
    // nor behind anything, and the distraction's tab is still there behind it.
    await expect
      .poll(() => windowsSeenByChromium(worker), { timeout: 15_000 })
      .toEqual([{ state: 'normal', focused: true, activeUrl: `http://${WORK_SITE}/` }]);
    expect(world.browser.pages().map((p) => new URL(p.url()).hostname)).toContain(DISTRACTION);
    await expect.poll(() => world.bridge.linesContaining(`[Telemetry] Bringing back ${WORK_SITE} in browser: Chromium`).length).toBe(1);
  } finally {
    await endWorld(world);
  }
});
