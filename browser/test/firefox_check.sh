#!/usr/bin/env bash
# The browser companion in a real Firefox ESR, checked by hand (Firefox is not
# a project dependency, so neither `make test` nor CI runs this):
#
#   apt-get install firefox-esr        # once
#   browser/test/firefox_check.sh [BUILD_DIR]   # BUILD_DIR defaults to build/
#
# On its own X display (scripts/with-xvfb), with a throw-away HOME,
# XDG_RUNTIME_DIR and Firefox profile, it:
#   - packages the extension from the source into an unsigned XPI and puts it in
#     the profile as extensions/<id>.xpi (what xpinstall.signatures.required=false
#     allows on ESR), and writes the host's manifest with
#     `BUILD_DIR/quorvin --install-browser-companion`;
#   - serves a few pages on 127.0.0.1, drives Firefox through its built-in
#     Marionette server, and switches windows with xdotool through the window
#     manager, as a user would;
#   - first listens on $XDG_RUNTIME_DIR/quorvin/browser.sock itself, standing
#     in for the program, and requires, in this order: the host's and the
#     extension's hello; a tab report with the page's address and title on
#     load, on a tab switch and on each window focus change; a blur when
#     another application takes the focus; a "close-tab" request that closes
#     the active tab and is answered ok; nothing from a private window until
#     the extension is allowed there, then its tab; the same host still
#     connected after the browser idled past its background-page timeout;
#   - then hands the socket to the real core behind quorvin-testbridge (X11
#     probe), as when Quorvin starts after the browser, and requires the host
#     to reconnect, the program's tab events for the focused Firefox window,
#     and close_browser_tab to close the active tab.
# Prints every message the socket received and the program's tab events, and
# exits non-zero at the first expectation that fails. Set KEEP=1 to keep the
# temporary folder (firefox.log, program.log and program.stderr.log are in it).
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"

if [[ -z "${QUORVIN_FIREFOX_CHECK_INNER:-}" ]]; then
  for tool in firefox-esr xdotool xmessage zip node; do
    command -v "$tool" >/dev/null || { echo "firefox_check: $tool is not installed" >&2; exit 2; }
  done
  for file in "$BUILD/quorvin" "$BUILD/quorvin-browser-host" "$BUILD/tools/testbridge/quorvin-testbridge"; do
    [[ -x "$file" ]] || { echo "firefox_check: $file is not built" >&2; exit 2; }
  done
  QUORVIN_FIREFOX_CHECK_INNER=1 exec "$ROOT/scripts/with-xvfb" -- "$0" "$BUILD"
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/quorvin-firefox-check.XXXXXX")"
cleanup() {
  local status=$?
  if [[ -n "${KEEP:-}" ]]; then echo "firefox_check: kept $WORK" >&2; else rm -rf "$WORK"; fi
  exit "$status"
}
trap cleanup EXIT

export HOME="$WORK/home"
export XDG_RUNTIME_DIR="$WORK/runtime"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME" "$WORK/profile/extensions"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# The extension, packaged from the source as the build does.
node "$ROOT/browser/package.mjs" "$WORK/ext" >/dev/null
[[ -f "$WORK/ext/quorvin-companion-firefox.xpi" ]] || { echo "firefox_check: packaging wrote no XPI" >&2; exit 1; }
cp "$WORK/ext/quorvin-companion-firefox.xpi" "$WORK/profile/extensions/browser-companion@quorvin.app.xpi"

# The host's manifest, the way the README tells a user to write it.
"$BUILD/quorvin" --install-browser-companion >"$WORK/install.log" 2>&1 || {
  cat "$WORK/install.log" >&2
  exit 1
}
manifest="$HOME/.mozilla/native-messaging-hosts/app.quorvin.browser_host.json"
[[ -f "$manifest" ]] || { echo "firefox_check: --install-browser-companion wrote no $manifest" >&2; exit 1; }
echo "host manifest: $manifest"
cat "$manifest"

FIREFOX_CHECK_WORK="$WORK" FIREFOX_CHECK_BRIDGE="$BUILD/tools/testbridge/quorvin-testbridge" node --input-type=module - <<'JS'
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, createWriteStream, mkdirSync, openSync, writeFileSync, writeSync } from 'node:fs';
import { createServer, get as httpGet } from 'node:http';
import { createInterface } from 'node:readline';
import net from 'node:net';
import { join } from 'node:path';

const WORK = process.env.FIREFOX_CHECK_WORK;
const PROFILE = join(WORK, 'profile');
const EXTENSION_ID = 'browser-companion@quorvin.app';
const WAIT_MS = 20_000;
const IDLE_TIMEOUT_MS = 2_000;
const BRIDGE = process.env.FIREFOX_CHECK_BRIDGE;

function fail(message) {
  throw new Error(message);
}

// Stands in for the program: the socket where the native host reports.
class ProgramSocket {
  messages = [];
  connections = [];
  waiters = [];

  async listen() {
    const dir = join(process.env.XDG_RUNTIME_DIR, 'quorvin');
    mkdirSync(dir, { mode: 0o700 });
    this.path = join(dir, 'browser.sock');
    this.server = net.createServer((socket) => this.accept(socket));
    await new Promise((resolve) => this.server.listen(this.path, resolve));
    chmodSync(this.path, 0o600);
  }

  accept(socket) {
    const connection = this.connections.length + 1;
    this.connections.push(socket);
    let buffer = Buffer.alloc(0);
    socket.on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      while (buffer.length >= 4) {
        const size = buffer.readUInt32LE(0);
        if (buffer.length < 4 + size) break;
        const message = JSON.parse(buffer.subarray(4, 4 + size).toString('utf8'));
        buffer = buffer.subarray(4 + size);
        this.messages.push({ connection, message });
        console.log(`  socket <- [${connection}] ${JSON.stringify(message)}`);
        for (const wake of this.waiters.splice(0)) wake();
      }
    });
    socket.on('error', () => {});
    socket.on('close', () => console.log(`  socket: [${connection}] closed`));
  }

  async close() {
    for (const socket of this.connections) socket.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }

  send(message) {
    const socket = this.connections.at(-1);
    if (!socket || socket.destroyed) fail('no host is connected to send to');
    const payload = Buffer.from(JSON.stringify(message), 'utf8');
    const header = Buffer.alloc(4);
    header.writeUInt32LE(payload.length, 0);
    socket.write(Buffer.concat([header, payload]));
    console.log(`  socket -> ${JSON.stringify(message)}`);
  }

  mark() {
    return this.messages.length;
  }

  // The first message after `from` that `match` accepts.
  async waitFor(from, what, match) {
    const deadline = Date.now() + WAIT_MS;
    for (;;) {
      const found = this.messages.slice(from).find(({ message }) => match(message));
      if (found) return found.message;
      const left = deadline - Date.now();
      if (left <= 0) fail(`no ${what} reached the socket within ${WAIT_MS / 1000} s`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }

  since(from) {
    return this.messages.slice(from).map(({ message }) => message);
  }
}

// Firefox's built-in Marionette server: length-prefixed JSON over TCP.
class Marionette {
  nextId = 1;
  pending = new Map();
  buffer = '';

  async connect(port) {
    const deadline = Date.now() + 60_000;
    for (;;) {
      try {
        this.socket = await new Promise((resolve, reject) => {
          const socket = net.connect(port, '127.0.0.1', () => resolve(socket));
          socket.once('error', reject);
        });
        break;
      } catch (error) {
        if (Date.now() > deadline) fail(`Marionette did not answer on port ${port}: ${error.message}`);
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
    }
    const greeting = new Promise((resolve) => (this.onGreeting = resolve));
    this.socket.setEncoding('utf8');
    this.socket.on('data', (chunk) => this.receive(chunk));
    await greeting;
    await this.call('WebDriver:NewSession', { capabilities: { alwaysMatch: {} } });
  }

  receive(chunk) {
    this.buffer += chunk;
    for (;;) {
      const colon = this.buffer.indexOf(':');
      if (colon < 0) return;
      const length = Number(this.buffer.slice(0, colon));
      const body = Buffer.from(this.buffer.slice(colon + 1), 'utf8');
      if (body.length < length) return;
      const text = body.subarray(0, length).toString('utf8');
      this.buffer = body.subarray(length).toString('utf8');
      const packet = JSON.parse(text);
      if (!Array.isArray(packet)) {
        this.onGreeting?.(packet);
        continue;
      }
      const [, id, error, result] = packet;
      const waiter = this.pending.get(id);
      this.pending.delete(id);
      if (error) waiter?.reject(new Error(`${error.error}: ${error.message}`));
      else waiter?.resolve(result?.value !== undefined ? result.value : result);
    }
  }

  call(name, params = {}) {
    const id = this.nextId++;
    const text = JSON.stringify([0, id, name, params]);
    this.socket.write(`${Buffer.byteLength(text, 'utf8')}:${text}`);
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  async chrome(script, args = []) {
    await this.call('Marionette:SetContext', { value: 'chrome' });
    try {
      return await this.call('WebDriver:ExecuteScript', { script, args });
    } finally {
      await this.call('Marionette:SetContext', { value: 'content' });
    }
  }
}

// The real core behind the test bridge, with the X11 probe: what the program
// makes of the companion's reports, and its close request.
class TestBridge {
  lines = [];
  events = [];
  waiters = [];

  static async start() {
    const bridge = new TestBridge();
    const dataDir = join(WORK, 'program-data');
    mkdirSync(dataDir, { recursive: true });
    bridge.child = spawn(BRIDGE, ['--data-dir', dataDir, '--port', '0', '--platform', 'linux-x11', '--probe', 'x11'], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, XDG_SESSION_TYPE: 'x11' },
    });
    bridge.child.stderr.pipe(createWriteStream(join(WORK, 'program.stderr.log')));
    const ready = await new Promise((resolve, reject) => {
      bridge.child.once('exit', (code) => reject(new Error(`quorvin-testbridge exited with ${code}`)));
      const log = openSync(join(WORK, 'program.log'), 'w');
      createInterface({ input: bridge.child.stdout }).on('line', (line) => {
        bridge.lines.push(line);
        writeSync(log, `${line}\n`);
        if (line.includes('Browser companion')) console.log(`  program: ${line}`);
        bridge.wake();
        if (line.startsWith('{"port"')) resolve(JSON.parse(line));
      });
    });
    bridge.port = ready.port;
    bridge.token = ready.token;
    await new Promise((resolve, reject) => {
      const request = httpGet(`http://127.0.0.1:${bridge.port}/events?token=${encodeURIComponent(bridge.token)}`, (response) => {
        if (response.statusCode !== 200) reject(new Error(`/events answered ${response.statusCode}`));
        response.setEncoding('utf8');
        let buffer = '';
        response.on('data', (chunk) => {
          buffer += chunk;
          let end;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            const name = /^event: (.*)$/m.exec(block)?.[1];
            const data = /^data: (.*)$/m.exec(block)?.[1];
            if (name !== 'telemetry:event' || !data) continue;
            const event = JSON.parse(data);
            bridge.events.push(event);
            const tab = event.browserTab;
            console.log(`  program event: ${event.eventType}${tab ? ` ${tab.url} "${tab.title}" in ${tab.browser}` : ''}`);
            bridge.wake();
          }
        });
        resolve();
      });
      request.on('error', reject);
      bridge.stream = request;
    });
    return bridge;
  }

  wake() {
    for (const wake of this.waiters.splice(0)) wake();
  }

  async until(what, found) {
    const deadline = Date.now() + WAIT_MS;
    for (;;) {
      const result = found();
      if (result) return result;
      const left = deadline - Date.now();
      if (left <= 0) fail(`the program showed no ${what} within ${WAIT_MS / 1000} s`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }

  mark() {
    return this.events.length;
  }

  waitLine(what, match) {
    return this.until(what, () => this.lines.find(match));
  }

  // By address only: the program records a tab when its address changes, so
  // a title that arrives after the address is not a new event.
  waitTab(from, path) {
    return this.until(`event with the tab ${path}`, () => this.events.slice(from).find((e) => e.browserTab?.url === url(path)));
  }

  async invoke(command, args) {
    const response = await fetch(`http://127.0.0.1:${this.port}/invoke/${command}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quorvin-Token': this.token },
      body: JSON.stringify(args),
    });
    const answer = await response.json();
    if ('error' in answer) fail(`${command} failed: ${answer.error}`);
    return answer.ok;
  }

  async stop() {
    this.stream?.destroy();
    if (this.child.exitCode !== null) return;
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await exited;
  }
}

function servePages() {
  const pages = {
    '/work': 'Work notes',
    '/cats': 'Cat videos',
    '/news': 'News today',
    '/secret': 'Private page',
  };
  const server = createServer((request, response) => {
    const title = pages[request.url] ?? 'Not found';
    response.writeHead(title === 'Not found' ? 404 : 200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(`<!doctype html><title>${title}</title><h1>${title}</h1>`);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

function writeUserJs(marionettePort) {
  const prefs = {
    'xpinstall.signatures.required': false,
    // Add-ons dropped into the profile are enabled without asking.
    'extensions.autoDisableScopes': 0,
    'extensions.enabledScopes': 15,
    'extensions.update.enabled': false,
    'extensions.getAddons.cache.enabled': false,
    'extensions.blocklist.enabled': false,
    'browser.shell.checkDefaultBrowser': false,
    'browser.startup.page': 0,
    'browser.startup.homepage': 'about:blank',
    'browser.startup.homepage_override.mstone': 'ignore',
    'startup.homepage_welcome_url': 'about:blank',
    'startup.homepage_welcome_url.additional': '',
    'browser.aboutwelcome.enabled': false,
    'browser.newtabpage.enabled': false,
    'browser.newtab.preload': false,
    'browser.tabs.warnOnClose': false,
    'browser.warnOnQuit': false,
    'browser.sessionstore.resume_from_crash': false,
    'browser.privatebrowsing.enable-new-indicator': false,
    'datareporting.policy.dataSubmissionEnabled': false,
    'toolkit.telemetry.reportingpolicy.firstRun': false,
    'app.update.auto': false,
    'network.captive-portal-service.enabled': false,
    'network.connectivity-service.enabled': false,
    'marionette.port': marionettePort,
    // Marionette would otherwise switch on the focus manager's test mode, in
    // which a Firefox window never loses the focus to another application.
    'focusmanager.testmode': false,
    // The browser console, with the extension's errors, in firefox.log.
    'devtools.console.stdout.chrome': true,
    'browser.dom.window.dump.enabled': true,
    'extensions.background.idle.timeout': IDLE_TIMEOUT_MS,
  };
  const lines = Object.entries(prefs).map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});`);
  writeFileSync(join(PROFILE, 'user.js'), lines.join('\n') + '\n');
}

/** The X window whose title contains `text`, as the window manager sees it. */
async function xWindow(text) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    try {
      const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', text], { encoding: 'utf8' }).trim().split('\n');
      if (ids[0]) return ids[0];
    } catch {
      // Not mapped yet.
    }
    if (Date.now() > deadline) fail(`no window titled "${text}" appeared`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

async function activate(text) {
  const id = await xWindow(text);
  execFileSync('xdotool', ['windowactivate', '--sync', id]);
  const focus = execFileSync('xdotool', ['getwindowfocus', 'getwindowname'], { encoding: 'utf8' }).trim();
  console.log(`  x: activated "${text}"; the keyboard focus is in "${focus}"`);
}

const program = new ProgramSocket();
await program.listen();
const site = await servePages();
const base = `http://127.0.0.1:${site.address().port}`;
const url = (path) => `${base}${path}`;
const marionettePort = await freePort();
writeUserJs(marionettePort);

const log = openSync(join(WORK, 'firefox.log'), 'w');
const firefox = spawn(
  'firefox-esr',
  ['--no-remote', '--profile', PROFILE, '--marionette', '--remote-allow-system-access', '--new-instance', 'about:blank'],
  { stdio: ['ignore', log, log], env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' }, detached: false },
);
const other = spawn('xmessage', ['-title', 'Another application', 'Another application'], { stdio: 'ignore' });

const isTab = (path, title, extra = () => true) => (m) => m.type === 'tab' && m.url === url(path) && m.title === title && extra(m);
let step = '';
const results = [];
function passed(what) {
  results.push(what);
  console.log(`ok: ${what}`);
}

let status = 0;
const driver = new Marionette();
try {
  step = 'start';
  let from = program.mark();
  await driver.connect(marionettePort);
  const hostHello = await program.waitFor(from, "the host's hello", (m) => m.type === 'hello' && 'browserPid' in m);
  const extensionHello = await program.waitFor(from, "the extension's hello", (m) => m.type === 'hello' && 'brand' in m);
  if (!/firefox/i.test(hostHello.browserExe)) fail(`the host names the browser ${JSON.stringify(hostHello.browserExe)}`);
  if (extensionHello.brand !== 'Firefox') fail(`the extension says its brand is ${JSON.stringify(extensionHello.brand)}`);
  passed(`hello from the host (${hostHello.browserExe}, pid ${hostHello.browserPid}) and the extension (${extensionHello.brand})`);

  step = 'load';
  const first = await driver.call('WebDriver:GetWindowHandle');
  from = program.mark();
  await driver.call('WebDriver:Navigate', { url: url('/work') });
  await program.waitFor(from, 'report of the loaded page', isTab('/work', 'Work notes'));
  passed('loading a page reports its address and title');

  step = 'tab switch';
  const second = (await driver.call('WebDriver:NewWindow', { type: 'tab', focus: true })).handle;
  await driver.call('WebDriver:SwitchToWindow', { handle: second, focus: true });
  from = program.mark();
  await driver.call('WebDriver:Navigate', { url: url('/cats') });
  await program.waitFor(from, 'report of the new tab', isTab('/cats', 'Cat videos'));
  from = program.mark();
  await driver.call('WebDriver:SwitchToWindow', { handle: first, focus: true });
  await program.waitFor(from, 'report of the tab switched back to', isTab('/work', 'Work notes'));
  from = program.mark();
  await driver.call('WebDriver:SwitchToWindow', { handle: second, focus: true });
  await program.waitFor(from, 'report of the tab switched to', isTab('/cats', 'Cat videos'));
  passed('switching tabs reports the newly active tab');

  step = 'window focus';
  const news = (await driver.call('WebDriver:NewWindow', { type: 'window', focus: true })).handle;
  await driver.call('WebDriver:SwitchToWindow', { handle: news, focus: true });
  from = program.mark();
  await driver.call('WebDriver:Navigate', { url: url('/news') });
  await program.waitFor(from, 'report of the second window', isTab('/news', 'News today'));
  from = program.mark();
  await activate('Cat videos');
  await program.waitFor(from, 'report on focusing the first window', isTab('/cats', 'Cat videos', (m) => m.focused === true));
  from = program.mark();
  await activate('News today');
  await program.waitFor(from, 'report on focusing the second window', isTab('/news', 'News today', (m) => m.focused === true));
  from = program.mark();
  await activate('Another application');
  await program.waitFor(from, 'blur when another application took the focus', (m) => m.type === 'blur');
  from = program.mark();
  await activate('Cat videos');
  await program.waitFor(from, 'report on focusing Firefox again', isTab('/cats', 'Cat videos', (m) => m.focused === true));
  passed('window focus changes report the focused window\'s tab, and a blur when another application has the focus');

  step = 'close';
  // In Legend mode the request follows a click in Quorvin's own window, so
  // Firefox has lost the focus by then: the tab to close is the active one of
  // the window focused last.
  await driver.call('WebDriver:SwitchToWindow', { handle: first, focus: false });
  from = program.mark();
  await activate('Another application');
  await program.waitFor(from, 'blur when another application took the focus', (m) => m.type === 'blur');
  from = program.mark();
  program.send({ type: 'close-tab', id: 41 });
  const answer = await program.waitFor(from, 'answer to close-tab', (m) => m.type === 'closed');
  if (answer.id !== 41 || answer.ok !== true) fail(`close-tab was answered ${JSON.stringify(answer)}`);
  const handles = await driver.call('WebDriver:GetWindowHandles');
  if (handles.includes(second)) fail('the companion said it closed the tab, but the Cat videos tab is still open');
  if (!handles.includes(first) || !handles.includes(news)) fail('a tab other than the active one was closed');
  from = program.mark();
  await activate('Work notes');
  await program.waitFor(from, 'report of the tab left active', isTab('/work', 'Work notes', (m) => m.focused === true));
  passed('"close-tab" while another application has the focus closed the last focused window\'s active tab (Cat videos), answered ok; the tab left there is reported');

  step = 'private window, not allowed';
  const before = new Set(await driver.call('WebDriver:GetWindowHandles'));
  await driver.chrome('OpenBrowserWindow({ private: true });');
  let privateHandle;
  for (const deadline = Date.now() + WAIT_MS; !privateHandle; ) {
    privateHandle = (await driver.call('WebDriver:GetWindowHandles')).find((h) => !before.has(h));
    if (!privateHandle && Date.now() > deadline) fail('the private window did not open');
    if (!privateHandle) await new Promise((resolve) => setTimeout(resolve, 200));
  }
  const opened = program.mark();
  await driver.call('WebDriver:SwitchToWindow', { handle: privateHandle, focus: true });
  await driver.call('WebDriver:Navigate', { url: url('/secret') });
  await activate('Private page');
  // From a normal window, whose tab is reported, to the private one.
  await activate('News today');
  await program.waitFor(opened, 'report on focusing a normal window', isTab('/news', 'News today', (m) => m.focused === true));
  from = program.mark();
  await activate('Private page');
  await program.waitFor(from, 'blur when the private window took the focus', (m) => m.type === 'blur');
  // A report from a normal window orders after anything the private window
  // might have caused.
  await activate('News today');
  await program.waitFor(from, 'report on focusing a normal window after the private one', isTab('/news', 'News today', (m) => m.focused === true));
  const leaked = program.since(opened).filter((m) => JSON.stringify(m).includes('/secret') || JSON.stringify(m).includes('Private page'));
  if (leaked.length > 0) fail(`the private window was reported without permission: ${JSON.stringify(leaked)}`);
  passed('a private window is not reported while the extension is not allowed there (a blur instead)');

  step = 'private window, allowed';
  from = program.mark();
  await driver.chrome(
    `const id = arguments[0];
     return (async () => {
     const { ExtensionPermissions } = ChromeUtils.importESModule('resource://gre/modules/ExtensionPermissions.sys.mjs');
     const { AddonManager } = ChromeUtils.importESModule('resource://gre/modules/AddonManager.sys.mjs');
     await ExtensionPermissions.add(id, { permissions: ['internal:privateBrowsingAllowed'], origins: [] });
     const addon = await AddonManager.getAddonByID(id);
     await addon.reload();
     })();`,
    [EXTENSION_ID],
  );
  await program.waitFor(from, "the reloaded extension's hello", (m) => m.type === 'hello' && 'brand' in m);
  from = program.mark();
  await activate('Private page');
  await program.waitFor(from, 'report of the private window once allowed', isTab('/secret', 'Private page', (m) => m.focused === true));
  passed('once allowed in private windows, the private window\'s tab is reported');

  step = 'idle';
  // Firefox unloads an idle MV3 background page (after the idle timeout, cut
  // short in user.js); the open port to the host must keep it, or the
  // program could not reach the browser until the next tab event.
  const connection = program.connections.length;
  await new Promise((resolve) => setTimeout(resolve, 3 * IDLE_TIMEOUT_MS));
  if (program.connections.length !== connection || program.connections.at(-1).destroyed) {
    fail(`the host's connection ended while the browser was idle for ${(3 * IDLE_TIMEOUT_MS) / 1000} s`);
  }
  from = program.mark();
  program.send({ type: 'close-tab', id: 42 });
  const late = await program.waitFor(from, 'answer to close-tab after idling', (m) => m.type === 'closed');
  if (late.id !== 42 || late.ok !== true) fail(`close-tab after idling was answered ${JSON.stringify(late)}`);
  if ((await driver.call('WebDriver:GetWindowHandles')).includes(privateHandle)) fail('close-tab answered ok but the private tab is open');
  passed(`after ${(3 * IDLE_TIMEOUT_MS) / 1000} s idle the same host is connected and closes the private tab on request`);

  step = 'the program';
  // The real core behind the test bridge takes over the socket, as when
  // Quorvin starts after the browser: the host finds it and says hello again.
  await program.close();
  const bridge = await TestBridge.start();
  try {
    await bridge.waitLine('companion connected', (line) => line.includes('[Telemetry] Browser companion connected') && /firefox/i.test(line));
    await activate('News today');
    let from = bridge.mark();
    await bridge.invoke('start_telemetry_monitor', { sessionId: 'firefox-check', whitelistedApps: [], whitelistedDomains: [] });
    const newsEvent = await bridge.waitTab(from, '/news');
    passed(`the program sees the focused Firefox window's tab: ${newsEvent.browserTab.url} "${newsEvent.browserTab.title}" in ${newsEvent.browserTab.browser}`);
    await driver.call('WebDriver:SwitchToWindow', { handle: news, focus: true });
    const cats = (await driver.call('WebDriver:NewWindow', { type: 'tab', focus: true })).handle;
    await driver.call('WebDriver:SwitchToWindow', { handle: cats, focus: true });
    from = bridge.mark();
    await driver.call('WebDriver:Navigate', { url: url('/cats') });
    const catsEvent = await bridge.waitTab(from, '/cats');
    passed(`the program sees a new tab in that window: ${catsEvent.browserTab.url}`);
    await activate('Another application');
    from = bridge.mark();
    const closed = await bridge.invoke('close_browser_tab', { browserName: catsEvent.browserTab.browser });
    if (closed !== true) fail(`close_browser_tab answered ${JSON.stringify(closed)}`);
    const left = await driver.call('WebDriver:GetWindowHandles');
    if (left.includes(cats)) fail('close_browser_tab answered true but the Cat videos tab is open');
    if (!left.includes(news)) fail('close_browser_tab closed another tab than the active one');
    await activate('News today');
    await bridge.waitTab(from, '/news');
    passed(`close_browser_tab("${catsEvent.browserTab.browser}") closed the Cat videos tab; the program sees the News today tab again`);
    await bridge.invoke('stop_telemetry_monitor', {});
  } finally {
    await bridge.stop();
  }
} catch (error) {
  status = 1;
  console.error(`FAILED at "${step}": ${error.message}`);
} finally {
  try {
    await Promise.race([driver.call('Marionette:Quit', { flags: ['eForceQuit'] }), new Promise((resolve) => setTimeout(resolve, 5000))]);
  } catch {
    // Already gone.
  }
  if (firefox.exitCode === null) firefox.kill('SIGTERM');
  other.kill('SIGTERM');
  site.close();
  await program.close().catch(() => {});
  console.log(status === 0 ? `firefox_check: all ${results.length} checks passed` : 'firefox_check: FAILED (see firefox.log with KEEP=1)');
  process.exit(status);
}
JS
