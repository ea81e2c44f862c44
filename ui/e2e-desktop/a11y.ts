import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { waitFor } from './wait';

// The program as a screen reader sees it: its accessibility tree read over AT-SPI, on a
// session bus of the test's own so that no desktop's accessibility bus is involved.

const TREE_SCRIPT = fileURLToPath(new URL('./atspi_tree.py', import.meta.url));
// The system's Python: python3-pyatspi is a Debian package and lives beside it, whatever
// interpreter comes first on the PATH.
const SYSTEM_PYTHON = '/usr/bin/python3';

/** A private D-Bus session bus started with dbus-run-session; stop() takes it down. */
export class PrivateBus {
  private constructor(
    readonly address: string,
    private readonly runner: ChildProcess,
    private readonly holder: number,
  ) {}

  static async start(): Promise<PrivateBus> {
    // The shell prints the bus's address and its own pid, then stays as the session's one
    // child: when it ends, dbus-run-session ends the bus.
    const runner = spawn('dbus-run-session', ['--', 'sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; echo $$; exec sleep 86400'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const lines: string[] = [];
    createInterface({ input: runner.stdout! }).on('line', (line) => lines.push(line));
    await waitFor('the private session bus', () => lines.length >= 2, { timeout: 20_000 });
    return new PrivateBus(lines[0]!, runner, Number(lines[1]));
  }

  /** What a program on this bus needs: the bus, and GTK's accessibility bridge switched on. */
  get env(): NodeJS.ProcessEnv {
    return { DBUS_SESSION_BUS_ADDRESS: this.address, GNOME_ACCESSIBILITY: '1', NO_AT_BRIDGE: '0' };
  }

  async stop(): Promise<void> {
    const gone = new Promise((done) => this.runner.once('exit', done));
    try {
      process.kill(this.holder, 'SIGTERM');
    } catch {
      this.runner.kill('SIGTERM');
    }
    await Promise.race([gone, new Promise((done) => setTimeout(done, 10_000))]);
  }
}

export interface Accessible {
  depth: number;
  role: string;
  name: string;
  states: string[];
  interactive: boolean;
}

/** The showing part of the tree of the process `pid`'s windows, page included. */
export function accessibilityTree(pid: number, bus: PrivateBus): Accessible[] {
  const result = spawnSync(SYSTEM_PYTHON, [TREE_SCRIPT, String(pid), '30'], {
    env: { ...process.env, ...bus.env },
    encoding: 'utf8',
    timeout: 60_000,
  });
  if (result.status !== 0) throw new Error(`atspi_tree.py failed (${result.status}): ${result.stderr}`);
  return result.stdout
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => JSON.parse(line) as Accessible);
}

/** The tree as indented lines, for a failure's message. */
export function describeTree(tree: readonly Accessible[]): string {
  return tree.map((node) => `${'  '.repeat(node.depth)}${node.role} "${node.name}"${node.states.includes('focused') ? ' [focused]' : ''}`).join('\n');
}
