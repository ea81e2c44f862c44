import { describe, expect, it } from 'vitest';
import { explanationLines, platformIcon, platformName, setupKind } from './platforms';

describe('platforms', () => {
  it.each([
    ['macos', 'macOS', '🍎', 'accessibility'],
    ['windows', 'Windows', '🪟', 'unavailable'],
    ['linux-x11', 'Linux (X11)', '🐧', 'unavailable'],
    ['linux-wayland', 'Linux (Wayland)', '🐧', 'x11-session'],
    ['unsupported', 'Unsupported Platform', '❓', 'unavailable'],
    ['haiku', 'haiku', '❓', 'unavailable'],
    ['toString', 'toString', '❓', 'unavailable'],
  ])('%s: %s %s, setup %s', (platform, name, icon, kind) => {
    expect(platformName(platform)).toBe(name);
    expect(platformIcon(platform)).toBe(icon);
    expect(setupKind(platform)).toBe(kind);
  });

  it('takes the native instructions line by line, without the blank ones', () => {
    expect(explanationLines('x11-session', 'First line.\n\nSecond:\n1. Log out\n')).toEqual(['First line.', 'Second:', '1. Log out']);
  });

  it.each([null, '', '\n\n'])('explains Wayland itself when the instructions are %j', (instructions) => {
    expect(explanationLines('x11-session', instructions).join(' ')).toMatch(/X11 session/);
  });
});
