import { describe, expect, it } from 'vitest';
import type { MonitorStatus } from '../api/records';
import { backendName, explanationLines, platformIcon, platformName, setupKind } from './platforms';

const status = (state: MonitorStatus['state'], stepAction: string | null = null): MonitorStatus => ({
  backend: 'gnome',
  state,
  explanation: '',
  stepAction,
  stepLabel: stepAction ? 'Install the GNOME extension' : null,
});

describe('platforms', () => {
  it.each([
    ['macos', 'macOS', '🍎', 'accessibility'],
    ['windows', 'Windows', '🪟', 'unavailable'],
    ['linux-x11', 'Linux (X11)', '🐧', 'unavailable'],
    ['linux-wayland', 'Linux (Wayland)', '🐧', 'unavailable'],
    ['unsupported', 'Unsupported Platform', '❓', 'unavailable'],
    ['haiku', 'haiku', '❓', 'unavailable'],
    ['toString', 'toString', '❓', 'unavailable'],
  ])('%s: %s %s, setup %s', (platform, name, icon, kind) => {
    expect(platformName(platform)).toBe(name);
    expect(platformIcon(platform)).toBe(icon);
    expect(setupKind(platform)).toBe(kind);
  });

  it.each([
    ['a step with its command', status('needs_step', 'install_gnome_extension'), 'desktop-step'],
    ['a step without a command to run', status('needs_step'), 'unavailable'],
    ['no backend', status('unavailable'), 'unavailable'],
  ] as const)('on Wayland, %s asks for %s', (_, monitor, kind) => {
    expect(setupKind('linux-wayland', monitor)).toBe(kind);
    // Only Wayland has desktop steps.
    expect(setupKind('linux-x11', monitor)).toBe('unavailable');
  });

  it.each([
    ['wlroots', 'sway / wlroots'],
    ['kwin', 'KDE Plasma (KWin)'],
    ['gnome', 'GNOME Shell'],
    ['none', 'no supported desktop found'],
    ['hyprland-ipc', 'hyprland-ipc'],
    ['toString', 'toString'],
  ])('names the backend %s as %s', (backend, name) => {
    expect(backendName(backend)).toBe(name);
  });

  it('takes the native instructions line by line, without the blank ones', () => {
    expect(explanationLines('unavailable', 'First line.\n\nSecond:\n1. Log out\n')).toEqual(['First line.', 'Second:', '1. Log out']);
  });

  it.each([null, '', '\n\n'])('has its own words when the instructions are %j', (instructions) => {
    expect(explanationLines('unavailable', instructions).join(' ')).toMatch(/cannot see which app/);
    expect(explanationLines('desktop-step', instructions).join(' ')).toMatch(/needs one step/);
  });
});
