import { execFileSync, spawnSync } from 'node:child_process';

// The X11 side of the desktop tests: what the window manager and the X server say about
// windows, read with the same tools a person would use (xprop, xwininfo, xdotool).

/** Runs an X tool and returns its standard output ('' when it fails). */
export function x(tool: string, ...args: string[]): string {
  const result = spawnSync(tool, args, { encoding: 'utf8', timeout: 10_000 });
  return result.status === 0 ? result.stdout : '';
}

/** Runs an X tool that must succeed. */
export function xMust(tool: string, ...args: string[]): string {
  return execFileSync(tool, args, { encoding: 'utf8', timeout: 10_000 });
}

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
  depth: number;
}

/** Where the window is on screen and how large, as the X server reports it. */
export function geometry(windowId: string): Geometry | null {
  const info = x('xwininfo', '-id', windowId);
  const field = (pattern: RegExp) => {
    const match = pattern.exec(info);
    return match ? Number(match[1]) : NaN;
  };
  const g = {
    x: field(/Absolute upper-left X:\s+(-?\d+)/),
    y: field(/Absolute upper-left Y:\s+(-?\d+)/),
    width: field(/Width:\s+(\d+)/),
    height: field(/Height:\s+(\d+)/),
    depth: field(/Depth:\s+(\d+)/),
  };
  return Object.values(g).some(Number.isNaN) ? null : g;
}

/** The atoms of a window's _NET_WM_STATE. */
export function wmState(windowId: string): string[] {
  const line = x('xprop', '-id', windowId, '_NET_WM_STATE');
  const atoms = line.split('=')[1] ?? '';
  return atoms
    .split(',')
    .map((atom) => atom.trim())
    .filter((atom) => atom.startsWith('_NET_WM_STATE_'));
}

/** The window the window manager says is active (_NET_ACTIVE_WINDOW on the root), as a decimal id. */
export function activeWindow(): string | null {
  const line = x('xprop', '-root', '_NET_ACTIVE_WINDOW');
  const match = /window id # (0x[0-9a-fA-F]+)/.exec(line);
  if (!match) return null;
  const id = Number.parseInt(match[1], 16);
  return id === 0 ? null : String(id);
}

/** An xprop property line of a window, e.g. _MOTIF_WM_HINTS. */
export function property(windowId: string, name: string): string {
  return x('xprop', '-id', windowId, name).trim();
}

/** Visible top-level windows of a process, as decimal ids. */
export function windowsOfPid(pid: number): string[] {
  return x('xdotool', 'search', '--onlyvisible', '--pid', String(pid)).split(/\s+/).filter(Boolean);
}

/**
 * The program's own top-level windows: its mapped windows without the override-redirect ones
 * (a tooltip, a menu, a drop-down), which come and go with the pointer. A tooltip raised by
 * the pointer that an earlier test left over the bar is otherwise the first window found.
 */
export function topLevelWindowsOfPid(pid: number): string[] {
  return windowsOfPid(pid).filter((id) => !/Override Redirect State:\s+yes/.test(x('xwininfo', '-id', id)));
}

/** Puts the pointer in the screen's top-left corner, away from anything a test opens. */
export function parkPointer(): void {
  x('xdotool', 'mousemove', '0', '0');
}

/** Every window (mapped or not) whose WM_CLASS class part is exactly `className`. */
export function windowsOfClass(className: string): string[] {
  return x('xdotool', 'search', '--class', `^${className}$`).split(/\s+/).filter(Boolean);
}

/** Asks the window manager to activate a window (raise, map, focus), as a taskbar click would. */
export function activate(windowId: string): void {
  x('xdotool', 'windowactivate', windowId);
}

/** Saves a screenshot of the whole screen and reads pixels from it. */
export class Screenshot {
  constructor(readonly path: string) {}

  static take(path: string): Screenshot | null {
    const result = spawnSync('import', ['-window', 'root', path], { timeout: 20_000 });
    return result.status === 0 ? new Screenshot(path) : null;
  }

  /** The pixel as ImageMagick writes it, e.g. "srgb(58,110,165)". */
  pixel(px: number, py: number): string {
    return x('convert', this.path, '-format', `%[pixel:p{${px},${py}}]`, 'info:').trim();
  }
}

/** The red, green and blue channels of a pixel as ImageMagick writes it ("srgb(58,110,165)"). */
export function channels(pixel: string): number[] {
  const match = /^s?rgba?\((\d+),(\d+),(\d+)/.exec(pixel);
  return match ? [Number(match[1]), Number(match[2]), Number(match[3])] : [];
}

/** The largest difference of one channel between two pixels (255 when one does not parse). */
export function colourDistance(a: string, b: string): number {
  const [ca, cb] = [channels(a), channels(b)];
  if (ca.length !== 3 || cb.length !== 3) return 255;
  return Math.max(...ca.map((value, i) => Math.abs(value - cb[i])));
}

/**
 * Whether `pixel` shows `desktop` through a transparent window: the desktop's colour itself,
 * or that colour darkened evenly by a soft shadow (every channel by the same share, at most
 * 40 %). An opaque window paints its own colour there: black without a compositor, the
 * theme's grey, or the card's dark surface.
 */
export function showsThrough(pixel: string, desktop: string): boolean {
  const [seen, behind] = [channels(pixel), channels(desktop)];
  if (seen.length !== 3 || behind.length !== 3 || behind.some((value) => value < 40)) return false;
  const shares = seen.map((value, i) => value / behind[i]);
  return Math.min(...shares) >= 0.6 && Math.max(...shares) <= 1.03 && Math.max(...shares) - Math.min(...shares) <= 0.06;
}

/** A named colour as ImageMagick would write the same pixel. */
export function colourText(name: string): string {
  return x('convert', `xc:${name}`, '-format', '%[pixel:p{0,0}]', 'info:').trim();
}
