import type { MonitorStatus } from '../api/records';

const PLATFORMS: Record<string, { name: string; icon: string }> = {
  macos: { name: 'macOS', icon: '🍎' },
  windows: { name: 'Windows', icon: '🪟' },
  'linux-x11': { name: 'Linux (X11)', icon: '🐧' },
  'linux-wayland': { name: 'Linux (Wayland)', icon: '🐧' },
  unsupported: { name: 'Unsupported Platform', icon: '❓' },
};

/** The platform's display name; an unknown platform shows its own text. */
export function platformName(platform: string): string {
  return Object.hasOwn(PLATFORMS, platform) ? PLATFORMS[platform].name : platform;
}

export function platformIcon(platform: string): string {
  return Object.hasOwn(PLATFORMS, platform) ? PLATFORMS[platform].icon : '❓';
}

const BACKENDS: Record<string, string> = {
  x11: 'X11',
  wlroots: 'sway / wlroots',
  kwin: 'KDE Plasma (KWin)',
  gnome: 'GNOME Shell',
  macos: 'macOS',
  none: 'no supported desktop found',
};

/** How the setup screen names the backend that watches the desktop; an unknown one shows its own text. */
export function backendName(backend: string): string {
  return Object.hasOwn(BACKENDS, backend) ? BACKENDS[backend] : backend;
}

/**
 * What the setup screen asks of the user when monitoring is not possible yet:
 * - accessibility: grant a system permission (macOS), then check again;
 * - desktop-step: the desktop is supported but needs one step first (the monitor's
 *   status names it and the command that takes it), then check again;
 * - unavailable: nothing here can be watched; the screen explains why.
 */
export type SetupKind = 'accessibility' | 'desktop-step' | 'unavailable';

export function setupKind(platform: string, monitor?: MonitorStatus | null): SetupKind {
  if (platform === 'macos') return 'accessibility';
  if (platform === 'linux-wayland' && monitor?.state === 'needs_step' && monitor.stepAction) return 'desktop-step';
  return 'unavailable';
}

const FALLBACK_LINES: Record<Exclude<SetupKind, 'accessibility'>, string[]> = {
  'desktop-step': ['This desktop needs one step before Quorvin can see which app you are using.'],
  unavailable: ['Quorvin cannot see which app you are using on this platform.'],
};

/** The native side's instructions as lines (blank lines dropped), or the kind's own text. */
export function explanationLines(kind: Exclude<SetupKind, 'accessibility'>, instructions: string | null | undefined): string[] {
  const lines = (instructions ?? '')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line.length > 0);
  return lines.length > 0 ? lines : FALLBACK_LINES[kind];
}
