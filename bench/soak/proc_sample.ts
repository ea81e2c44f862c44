import { readdirSync, readFileSync } from 'node:fs';
import { basename } from 'node:path';

// What the kernel says about the program and its helpers: resident and proportional memory
// and the CPU time used so far, read from /proc as `ps` and `smem` would.

/** Clock ticks per second of utime/stime in /proc/<pid>/stat (USER_HZ, 100 on Linux). */
const CLOCK_TICKS = 100;

export interface ProcessSample {
  /** A stable name for the process across samples: its program, numbered when there are several. */
  label: string;
  pid: number;
  rssKb: number;
  /** Null when smaps_rollup cannot be read (an older kernel, or no permission). */
  pssKb: number | null;
  /**
   * Anonymous resident memory (RssAnon): the heaps, not the mapped libraries. Eviction of
   * file-backed pages under other work on the machine halves RSS and PSS at a stroke, while
   * this one only moves with what the process itself allocates. Null where the kernel does
   * not report it.
   */
  anonKb: number | null;
  /** utime + stime in seconds. */
  cpuSeconds: number;
}

export interface LoadAverage {
  one: number;
  five: number;
  fifteen: number;
}

function read(path: string): string | null {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
}

/** The fields of /proc/<pid>/stat after the command name (which may hold blanks and parentheses). */
function statFields(pid: number): string[] | null {
  const stat = read(`/proc/${pid}/stat`);
  if (stat === null) return null;
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

/** The program a process runs: argv[0]'s base name, else comm (which the kernel cuts at 15 characters). */
export function programOf(pid: number): string {
  const argv0 = read(`/proc/${pid}/cmdline`)?.split('\0')[0];
  if (argv0) return basename(argv0);
  return read(`/proc/${pid}/comm`)?.trim() ?? '?';
}

/** Every live process below `pid`, children before grandchildren, by pid within a generation. */
export function descendants(pid: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    const child = Number(entry);
    if (!Number.isInteger(child)) continue;
    const fields = statFields(child);
    if (!fields) continue;
    const parent = Number(fields[1]);
    children.set(parent, [...(children.get(parent) ?? []), child]);
  }
  const found: number[] = [];
  let generation = [pid];
  while (generation.length > 0) {
    const next = generation.flatMap((p) => children.get(p) ?? []).sort((a, b) => a - b);
    found.push(...next);
    generation = next;
  }
  return found;
}

function kbField(text: string, name: string): number | null {
  const match = new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text);
  return match ? Number(match[1]) : null;
}

/** One process's figures now, or null when it has gone (or is a zombie). */
export function sampleProcess(pid: number, label: string): ProcessSample | null {
  const fields = statFields(pid);
  const status = read(`/proc/${pid}/status`);
  if (!fields || !status || fields[0] === 'Z') return null;
  // Fields after the name: state is [0], utime [11], stime [12] (stat(5) numbers 14 and 15).
  const cpuSeconds = (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;
  const rollup = read(`/proc/${pid}/smaps_rollup`);
  return {
    label,
    pid,
    rssKb: kbField(status, 'VmRSS') ?? 0,
    pssKb: rollup === null ? null : kbField(rollup, 'Pss'),
    anonKb: kbField(status, 'RssAnon'),
    cpuSeconds,
  };
}

/**
 * The program and every WebKit helper below it (web, network, GPU processes, whatever the
 * sandbox runs them under). Helpers of the same program are told apart by their pid order,
 * "WebKitWebProcess", "WebKitWebProcess#2", and so on.
 */
export function sampleProgram(pid: number, programLabel = 'quorvin'): ProcessSample[] {
  const samples: ProcessSample[] = [];
  const main = sampleProcess(pid, programLabel);
  if (main) samples.push(main);
  const seen = new Map<string, number>();
  for (const child of descendants(pid)) {
    const program = programOf(child);
    if (!program.startsWith('WebKit')) continue;
    const n = (seen.get(program) ?? 0) + 1;
    seen.set(program, n);
    const sample = sampleProcess(child, n === 1 ? program : `${program}#${n}`);
    if (sample) samples.push(sample);
  }
  return samples;
}

export function loadAverage(): LoadAverage {
  const [one, five, fifteen] = (read('/proc/loadavg') ?? '0 0 0').split(' ').map(Number);
  return { one, five, fifteen };
}
