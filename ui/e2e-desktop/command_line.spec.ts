import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from './desktop_fixture';
import { QUORVIN_BINARY, STARTED, type Quorvin, type TestHome } from './quorvin';
import { calibrate, SCREENS_DIR, startSession } from './steps';
import { sqlite } from './store';
import { waitFor } from './wait';
import { geometry, Screenshot, x, xMust } from './x11';

// The rest of the desktop driving the running program: `quorvin status` (its line, --json in
// each state, --follow), the D-Bus interface read with gdbus, `park`, `--capture` and `start`
// answered by the running program, and the quiet notifications against a stand-in
// notification server. Each test brings its own session bus, so the user's is never touched.

const SOURCE = fileURLToPath(new URL('../..', import.meta.url));
const NOTIFICATION_SERVER = join(SOURCE, 'tests/desktop/notification_server.py');
// The system's Python, beside which python3-gi (a Debian package) lives, whatever else is on PATH.
const SYSTEM_PYTHON = '/usr/bin/python3';
const EDITOR = { name: 'Code Editor', id: 'code-editor', windowClass: 'QuorvinTestEditor' };
const GAME = { name: 'Steam', id: 'steam', windowClass: 'QuorvinTestGame' };

interface Status {
  version: number;
  state: string;
  mode: string | null;
  elapsedSeconds: number;
  plannedSeconds: number;
  bandwidth: number;
  streak: number;
  calibrated: boolean;
  intervention: string | null;
}

/** A private session bus and what runs on it, stopped with the test. */
class Bus {
  private readonly children: ChildProcess[] = [];
  private constructor(readonly address: string, daemon: ChildProcess) {
    this.children.push(daemon);
  }

  static async start(): Promise<Bus> {
    const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    daemon.stdout!.on('data', (chunk: Buffer) => (out += chunk.toString()));
    const address = await waitFor('the session bus to start', () => (out.includes('\n') ? out.trim() : null));
    return new Bus(address, daemon);
  }

  /** A notification server named `name` (gnome-shell makes the program use GSettings). */
  async notificationServer(name: string, inhibitions: boolean): Promise<string[]> {
    const args = [NOTIFICATION_SERVER, '--name', name, ...(inhibitions ? ['--inhibitions'] : [])];
    const server = spawn(SYSTEM_PYTHON, args, {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: this.address },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    this.children.push(server);
    const lines: string[] = [];
    let partial = '';
    server.stdout!.on('data', (chunk: Buffer) => {
      const parts = (partial + chunk.toString()).split('\n');
      partial = parts.pop()!;
      lines.push(...parts);
    });
    await waitFor('the notification server', () => lines.includes('ready'));
    return lines;
  }

  stop(): void {
    for (const child of this.children.reverse()) child.kill('SIGTERM');
  }
}

/** The environment the program and its command line share in this test. */
function environment(_home: TestHome, bus: Bus): NodeJS.ProcessEnv {
  return { DBUS_SESSION_BUS_ADDRESS: bus.address, GSETTINGS_BACKEND: 'keyfile' };
}

function run(home: TestHome, bus: Bus, args: string[]) {
  const result = spawnSync(QUORVIN_BINARY, args, {
    env: { ...home.env(), ...environment(home, bus) },
    encoding: 'utf8',
    timeout: 30_000,
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

function status(home: TestHome, bus: Bus): Status {
  const result = run(home, bus, ['status', '--json']);
  expect(result.status, result.stderr).toBe(0);
  return JSON.parse(result.stdout) as Status;
}

const waitForStatus = (home: TestHome, bus: Bus, what: string, test: (s: Status) => boolean) =>
  waitFor(`quorvin status to say ${what}`, () => {
    const now = status(home, bus);
    return test(now) ? now : null;
  });

/** A method of the D-Bus interface, called as a panel widget would. */
function busCall(bus: Bus, method: string, ...args: string[]) {
  return spawnSync(
    'gdbus',
    ['call', '--session', '--dest', 'app.quorvin.desktop', '--object-path', '/app/quorvin/desktop', '--method',
     `app.quorvin.desktop.${method}`, ...args],
    { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, encoding: 'utf8', timeout: 10_000 },
  );
}

/** One property of the D-Bus interface, as gdbus prints it. */
function busProperty(bus: Bus, name: string): string {
  const result = spawnSync(
    'gdbus',
    ['call', '--session', '--dest', 'app.quorvin.desktop', '--object-path', '/app/quorvin/desktop', '--method',
     'org.freedesktop.DBus.Properties.Get', 'app.quorvin.desktop', name],
    { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, encoding: 'utf8', timeout: 10_000 },
  );
  expect(result.status, result.stderr).toBe(0);
  return result.stdout.trim();
}

// The GSettings keyfile backend's file: what GNOME's show-banners is, across runs of the program.
const keyfile = (home: TestHome) => join(home.env().XDG_CONFIG_HOME!, 'glib-2.0', 'settings', 'keyfile');
function showBanners(home: TestHome): string | null {
  if (!existsSync(keyfile(home))) return null;
  const match = /^show-banners=(\w+)$/m.exec(readFileSync(keyfile(home), 'utf8'));
  return match ? match[1] : null;
}

function writeFile(path: string, text: string): void {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}

/** "Silence notifications during sessions" turned on, as the menu's check item leaves it. */
function silenceDuringSessions(home: TestHome): void {
  writeFile(join(home.env().XDG_CONFIG_HOME!, 'app.quorvin.desktop', 'shell.ini'), '[Notifications]\nSilenceDuringSessions=true\n');
}

/**
 * Ticks "Silence notifications during sessions" in the bar's own menu: a right-click on the bar,
 * then the keyboard, as a person would (the item sits above "Start at Login" and "Quit Quorvin").
 */
async function toggleSilenceInBarMenu(q: Quorvin, screenshot?: string): Promise<void> {
  const bar = geometry(await q.mainWindow())!;
  xMust('xdotool', 'mousemove', String(bar.x + 40), String(bar.y + 40), 'click', '3');
  await waitFor('the bar menu to open', () =>
    x('xdotool', 'search', '--onlyvisible', '--classname', '^quorvin$')
      .split('\n')
      .filter(Boolean)
      .some((id) => x('xprop', '-id', id, '_NET_WM_WINDOW_TYPE').includes('_NET_WM_WINDOW_TYPE_POPUP_MENU')),
  );
  xMust('xdotool', 'key', 'Up', 'Up', 'Up');
  if (screenshot) Screenshot.take(join(SCREENS_DIR, screenshot));
  xMust('xdotool', 'key', 'Return');
}

const heldFile = (home: TestHome) => join(home.env().XDG_DATA_HOME!, 'app.quorvin.desktop', 'notifications-held.json');

// Stamps each line as it arrives, in a process that does nothing else: this test's own event
// loop may read two lines in one go when it is busy, which would make them look simultaneous.
const STAMP = 'import sys, time\nfor line in iter(sys.stdin.readline, ""):\n    print(f"{time.monotonic() * 1000:.0f} {line}", end="", flush=True)\n';

/** Runs `command`, each line of its output with the time (ms) it arrived. */
function stamped(command: string, args: string[], env: NodeJS.ProcessEnv) {
  const stamper = spawn(SYSTEM_PYTHON, ['-u', '-c', STAMP], { stdio: ['pipe', 'pipe', 'inherit'] });
  const child = spawn(command, args, { env, stdio: ['ignore', stamper.stdin!, 'inherit'] });
  child.on('exit', () => stamper.stdin!.end());
  const lines: Array<{ at: number; text: string }> = [];
  let partial = '';
  stamper.stdout!.on('data', (chunk: Buffer) => {
    const parts = (partial + chunk.toString()).split('\n');
    partial = parts.pop()!;
    for (const line of parts) {
      const space = line.indexOf(' ');
      lines.push({ at: Number(line.slice(0, space)), text: line.slice(space + 1) });
    }
  });
  return { child, lines };
}

/** Every two neighbours at least `ms` apart. */
function spacedApart(lines: ReadonlyArray<{ at: number }>, ms: number, what: string): void {
  for (let i = 1; i < lines.length; i++) expect(lines[i].at - lines[i - 1].at, `${what} ${i}`).toBeGreaterThanOrEqual(ms);
}

/** `quorvin status --follow --json`, each line with the time (ms) it arrived. */
function follow(home: TestHome, bus: Bus) {
  const { child, lines: raw } = stamped(QUORVIN_BINARY, ['status', '--follow', '--json'], {
    ...home.env(),
    ...environment(home, bus),
  });
  const all = () => raw.map((l) => ({ at: l.at, status: JSON.parse(l.text) as Status }));
  const label = (l: { status: Status }) => `${l.status.state}${l.status.intervention ? `/${l.status.intervention}` : ''}`;
  const reported = (what: string) => waitFor(`status --follow to report ${what}`, () => all().some((l) => label(l) === what));
  return { child, all, label, reported };
}

test('status --json in each state, --follow at most once a second, the D-Bus properties, and banners held during a session and restored at its end and after kill -9', async ({
  desktop,
}) => {
  const bus = await Bus.start();
  try {
    await bus.notificationServer('gnome-shell', false);
    const [editor, game] = desktop.installApps([EDITOR, GAME]);
    await editor.open();
    await editor.bringToFront();
    const home = desktop.home;
    // The user's own value before any session, and the setting switched on.
    writeFile(keyfile(home), '[org/gnome/desktop/notifications]\nshow-banners=true\n');
    silenceDuringSessions(home);

    expect(status(home, bus).state, 'nothing runs yet').toBe('not-running');
    expect(run(home, bus, ['status']).stdout).toBe('Quorvin is not running\n');

    const q: Quorvin = await desktop.launch({ env: environment(home, bus) });
    const first = await waitForStatus(home, bus, 'calibrate today', (s) => s.state === 'not-calibrated');
    expect(first).toMatchObject({ version: 1, calibrated: false, mode: null, intervention: null });
    expect(run(home, bus, ['status']).stdout).toBe('Calibrate today\n');
    expect(busProperty(bus, 'State')).toBe("(<'not-calibrated'>,)");

    await calibrate(q);
    const idle = await waitForStatus(home, bus, 'idle', (s) => s.state === 'idle');
    expect(idle).toMatchObject({ calibrated: true, mode: null, elapsedSeconds: 0, plannedSeconds: 0 });
    expect(run(home, bus, ['status']).stdout).toMatch(/^Idle · bandwidth \d+\n$/);
    expect(showBanners(home), 'banners are left alone outside a session').toBe('true');

    const follower = follow(home, bus);
    const monitor = stamped('gdbus', ['monitor', '--session', '--dest', 'app.quorvin.desktop', '--object-path', '/app/quorvin/desktop'], {
      ...process.env,
      DBUS_SESSION_BUS_ADDRESS: bus.address,
    });
    await startSession(q, { mode: 'Flow', intention: 'Answer the review comments', whitelist: [EDITOR.name] });
    const running = await waitForStatus(home, bus, 'a session', (s) => s.state === 'session' && s.elapsedSeconds >= 2);
    expect(running).toMatchObject({ mode: 'Flow', plannedSeconds: 25 * 60, calibrated: true, intervention: null });
    expect(run(home, bus, ['status']).stdout).toMatch(/^Flow 00:\d\d \/ 25:00 · bandwidth \d+\n$/);
    expect(busProperty(bus, 'Mode')).toBe("(<'Flow'>,)");
    expect(busProperty(bus, 'PlannedSeconds')).toBe('(<uint32 1500>,)');
    expect(showBanners(home), 'banners are held during the session').toBe('false');
    expect(JSON.parse(readFileSync(heldFile(home), 'utf8'))).toMatchObject({ method: 'show-banners', showBanners: true });

    await q.getByRole('button', { name: 'Pause & Reset' }).click();
    await waitForStatus(home, bus, 'paused', (s) => s.state === 'paused' && s.mode === 'Flow');
    expect(run(home, bus, ['status']).stdout).toMatch(/· paused\n$/);
    // Held until the follower has it: a state shorter than a second may be paced away.
    await follower.reported('paused');
    await q.getByRole('button', { name: 'Resume Session' }).click();
    await waitForStatus(home, bus, 'the session again', (s) => s.state === 'session');

    // A distraction in Flow opens the delay gate.
    await editor.activate();
    await q.waitForLine(/App switch: Code Editor \| Category: productive \| Whitelisted: true/);
    await game.open();
    await game.activate();
    const gate = q.getByRole('dialog', { name: 'Delay Gate' });
    await gate.waitFor();
    await waitForStatus(home, bus, 'the delay gate', (s) => s.intervention === 'delay-gate');
    expect(run(home, bus, ['status']).stdout).toMatch(/· delay gate\n$/);
    expect(busProperty(bus, 'Intervention')).toBe("(<'delay-gate'>,)");
    await follower.reported('session/delay-gate');
    // The bus is paced on its own: a gate closed within its second is coalesced away there too.
    await waitFor('PropertiesChanged with the delay gate', () =>
      monitor.lines.some((l) => l.text.includes('PropertiesChanged') && l.text.includes("'Intervention': <'delay-gate'>")),
    );
    await gate.getByRole('button', { name: 'Return to Work' }).click();
    await waitForStatus(home, bus, 'the gate closed', (s) => s.state === 'session' && s.intervention === null);

    // The follower saw every change, never two within a second.
    follower.child.kill('SIGTERM');
    const followed = follower.all();
    const states = followed.map(follower.label);
    expect(states[0]).toBe('idle');
    expect(states).toContain('session');
    // The clock moves every second: the follower hears of it.
    const clocks = new Set(followed.filter((l) => l.status.state === 'session').map((l) => l.status.elapsedSeconds));
    expect(clocks.size, 'the clock is followed').toBeGreaterThan(1);
    spacedApart(followed, 900, `status --follow line (${states.join(', ')})`);

    // The D-Bus interface said the same in PropertiesChanged, as often at most.
    monitor.child.kill('SIGTERM');
    const signals = monitor.lines.filter((l) => l.text.includes('PropertiesChanged'));
    expect(signals.some((l) => l.text.includes("'State': <'session'>") && l.text.includes("'Mode': <'Flow'>"))).toBe(true);
    expect(signals.some((l) => l.text.includes("'Intervention': <'delay-gate'>"))).toBe(true);
    spacedApart(signals, 900, 'PropertiesChanged');

    // Ending the session gives the banners back.
    await q.getByRole('button', { name: 'Stop Session' }).click();
    const end = q.getByRole('dialog', { name: 'End Session' });
    await end.getByRole('radio', { name: 'I completed what I intended' }).click();
    await end.getByRole('button', { name: 'Continue' }).click();
    await waitForStatus(home, bus, 'the session ended', (s) => s.state === 'post-session');
    await waitFor('the banners to come back', () => showBanners(home) === 'true');
    expect(existsSync(heldFile(home)), 'nothing is held any more').toBe(false);

    // A second session, killed outright: the banners stay held until the next start.
    game.close();
    await startSession(q, { mode: 'Zen', intention: 'Write the notes', whitelist: [] });
    await waitForStatus(home, bus, 'the second session', (s) => s.state === 'session' && s.mode === 'Zen');
    expect(showBanners(home)).toBe('false');
    await q.killHard();
    expect(showBanners(home), 'a killed program cannot restore anything').toBe('false');
    expect(status(home, bus).state).toBe('not-running');

    const again = await desktop.launch({ env: environment(home, bus) });
    await again.waitForLine(STARTED, { timeout: 60_000 });
    await waitFor('the next start to restore the banners', () => showBanners(home) === 'true');
    expect(existsSync(heldFile(home))).toBe(false);
    await again.getByRole('dialog', { name: 'Session Interrupted' }).waitFor(60_000);
    await waitForStatus(home, bus, 'the interrupted session', (s) => s.state === 'recovery');
  } finally {
    bus.stop();
  }
});

test('park, --capture and start are answered by the running program; wrong arguments end with status 2; banners held through the server\'s Inhibit', async ({
  desktop,
}) => {
  const bus = await Bus.start();
  try {
    const calls = await bus.notificationServer('stand-in', true);
    const home = desktop.home;
    const q = await desktop.launch({ env: environment(home, bus) });
    await calibrate(q);

    for (const args of [['stats'], ['park'], ['start', '--minutes', '12'], ['status', '--yaml']]) {
      const wrong = run(home, bus, args);
      expect(wrong.status, `quorvin ${args.join(' ')}`).toBe(2);
      expect(wrong.stderr).toMatch(/^quorvin: .+\nTry "quorvin --help" for the commands.\n$/);
    }

    const parked = run(home, bus, ['park', '  call the bank  ']);
    expect(parked).toMatchObject({ status: 0, stdout: '', stderr: '' });
    expect(sqlite(home.databasePath, 'SELECT text, status FROM parking_lot_items')).toEqual([['call the bank', 'OPEN']]);
    expect(busCall(bus, 'Park', '  water the plants ').status).toBe(0);
    const blank = busCall(bus, 'Park', '   ');
    expect(blank.stderr).toContain('org.freedesktop.DBus.Error.InvalidArgs: The thought is empty');
    expect(sqlite(home.databasePath, 'SELECT text FROM parking_lot_items ORDER BY timestamp')).toEqual([
      ['call the bank'],
      ['water the plants'],
    ]);
    await q.waitForLine('[Shell] Parked a thought from the command line');
    expect(await q.getByRole('region', { name: 'PARKING LOT' }).isVisible(), 'parking shows nothing').toBe(false);

    // The capture opens the parking lot with its input focused, showing the thought parked above.
    expect(run(home, bus, ['--capture']).status).toBe(0);
    const panel = q.getByRole('region', { name: 'PARKING LOT' });
    await panel.waitFor();
    await waitFor('the input to take the focus', async () =>
      (await q.driver.executeScript('return document.activeElement?.getAttribute("aria-label")')) ===
      'Type a thought, task, or idea... (Press Enter)',
    );
    await waitFor('the parked thoughts to be listed', async () => {
      const text = await panel.text();
      return text.includes('call the bank') && text.includes('water the plants');
    });
    await panel.getByRole('button', { name: 'Close' }).click();
    await panel.waitForGone();

    // start fills the setup in; the user walks it and confirms.
    expect(run(home, bus, ['start', '--mode', 'legend', '--minutes', '45', '--intention', 'Ship the notes']).status).toBe(0);
    await q.waitForText('Choose Your Session Type');
    await q.getByRole('button', { name: 'NEXT' }).click();
    await q.waitForText('Define Your Victory');
    expect(await q.getByRole('textbox', { name: 'Primary Intention' }).attribute('value')).toBe('Ship the notes');
    expect(await q.getByRole('radio', { name: 'Legend' }).attribute('aria-checked')).toBe('true');
    await q.getByRole('slider', { name: 'Duration: 45 min' }).waitFor();
    Screenshot.take(join(SCREENS_DIR, 'desktop-setup-from-command-line.png'));

    await q.getByRole('button', { name: 'NEXT' }).click();
    await q.waitForText('Whitelist: Applications', 60_000);
    await q.getByRole('button', { name: 'NEXT' }).click();
    await q.waitForText('Whitelist: Browser & Domains');
    await q.getByRole('button', { name: 'NEXT' }).click();
    await q.waitForText('Get Grounded');
    await q.getByRole('button', { name: 'Begin Preparation' }).click();
    await q.getByRole('button', { name: 'Start Now' }).click();
    await q.waitForText('Are you ready to start or do you need more time?');
    await q.getByRole('button', { name: 'Start Now' }).click();
    await q.getByRole('button', { name: 'Stop Session' }).waitFor();
    const running = await waitForStatus(home, bus, 'the Legend session', (s) => s.state === 'session');
    expect(running).toMatchObject({ mode: 'Legend', plannedSeconds: 45 * 60 });

    const again = run(home, bus, ['start']);
    expect(again.status, 'no second session').toBe(1);
    expect(again.stderr).toBe('quorvin: A session is already running\n');

    // Off by default: the session holds nothing until the user ticks the setting in the bar's
    // menu, which takes effect at once, and unticking it gives the banners back at once.
    expect(calls.filter((line) => line.startsWith('Inhibit')), 'off by default').toEqual([]);
    await toggleSilenceInBarMenu(q, 'desktop-bar-menu-silence.png');
    await waitFor('the server to be asked to hold banners', () => calls.some((line) => /^Inhibit 1 app\.quorvin\.desktop$/.test(line)));
    expect(readFileSync(join(home.env().XDG_CONFIG_HOME!, 'app.quorvin.desktop', 'shell.ini'), 'utf8')).toContain(
      'SilenceDuringSessions=true',
    );
    await toggleSilenceInBarMenu(q);
    await waitFor('the inhibition to be released', () => calls.includes('UnInhibit 1'));
    await toggleSilenceInBarMenu(q);
    await waitFor('banners held again', () => calls.some((line) => line.startsWith('Inhibit 2')));

    await q.getByRole('button', { name: 'Stop Session' }).click();
    await q.getByRole('dialog', { name: 'End Session' }).getByRole('button', { name: 'Quick Exit' }).click();
    await waitForStatus(home, bus, 'idle again', (s) => s.state === 'idle');
    await waitFor('the inhibition to be released at the end', () => calls.includes('UnInhibit 2'));
  } finally {
    bus.stop();
  }
});

test('a banner setting the user never changed goes back to its default after the session, not to a copy of it', async ({
  desktop,
}) => {
  const bus = await Bus.start();
  try {
    await bus.notificationServer('gnome-shell', false);
    const home = desktop.home;
    silenceDuringSessions(home);
    const q = await desktop.launch({ env: environment(home, bus) });
    await calibrate(q);
    await startSession(q, { mode: 'Zen', intention: 'Sort the inbox', whitelist: [] });
    await waitFor('the banners to be held', () => showBanners(home) === 'false');
    await q.getByRole('button', { name: 'Stop Session' }).click();
    await q.getByRole('dialog', { name: 'End Session' }).getByRole('button', { name: 'Quick Exit' }).click();
    await waitForStatus(home, bus, 'idle again', (s) => s.state === 'idle');
    await waitFor('the key to be the default again', () => existsSync(keyfile(home)) && showBanners(home) === null);
  } finally {
    bus.stop();
  }
});
