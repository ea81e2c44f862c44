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

/**
 * What the setup screen asks of the user when monitoring is not possible yet:
 * - accessibility: grant a system permission (macOS), then check again;
 * - x11-session: nothing to grant; the desktop session itself must be X11 (Wayland);
 * - unavailable: nothing the user can do here.
 */
export type SetupKind = 'accessibility' | 'x11-session' | 'unavailable';

export function setupKind(platform: string): SetupKind {
  if (platform === 'macos') return 'accessibility';
  if (platform === 'linux-wayland') return 'x11-session';
  return 'unavailable';
}

const FALLBACK_LINES: Record<Exclude<SetupKind, 'accessibility'>, string[]> = {
  'x11-session': [
    "Quorvin cannot see which app you're using in a Wayland session.",
    'Monitoring needs an X11 session: log out, choose an X11 (Xorg) session on the login screen, and start Quorvin again.',
  ],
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
