import { describe, expect, it } from 'vitest';
import type { RecoveryData } from '../../api/records';
import { recoveryFigures } from './recovery_figures';

const SNAPSHOT: RecoveryData = {
  sessionId: '11111111-2222-4333-8444-555555555555',
  startedAt: '2025-03-04T09:00:00.000Z',
  plannedDurationMinutes: 50,
  mode: 'Legend',
  intention: 'Write the report',
  elapsedSeconds: 20 * 60 + 59,
  bandwidthAtPause: 72.5,
  whitelistedApps: ['Code', 'Terminal'],
  whitelistedTabs: ['github.com'],
};

describe('recoveryFigures', () => {
  it('reads a whole snapshot', () => {
    expect(recoveryFigures(SNAPSHOT)).toEqual({
      mode: 'Legend',
      modeLabel: 'Legend Mode',
      plannedLine: '50 min session',
      elapsedMinutes: 20,
      remainingMinutes: 30,
      progressLine: '20 min elapsed • 30 min remaining',
      progress: 0.4,
      bandwidthLine: 'Bandwidth: 73%',
      appsLine: '2 apps whitelisted',
      tabsLine: '1 tab whitelisted',
    });
  });

  it('shows overtime as nothing remaining and a full bar', () => {
    const f = recoveryFigures({ ...SNAPSHOT, plannedDurationMinutes: 25, elapsedSeconds: 31 * 60 });
    expect(f.progressLine).toBe('31 min elapsed • 0 min remaining');
    expect(f.progress).toBe(1);
  });

  it.each([
    ['no elapsed time', { elapsedSeconds: undefined }, '0 min elapsed • 50 min remaining', 0, '50 min session'],
    ['no planned duration', { plannedDurationMinutes: undefined }, '20 min elapsed • 0 min remaining', 0, null],
    ['neither', { plannedDurationMinutes: undefined, elapsedSeconds: undefined }, '0 min elapsed • 0 min remaining', 0, null],
  ])('with %s', (_case, missing, line, progress, planned) => {
    const f = recoveryFigures({ ...SNAPSHOT, ...missing } as unknown as RecoveryData);
    expect(f.progressLine).toBe(line);
    expect(f.progress).toBe(progress);
    expect(f.plannedLine).toBe(planned);
  });

  it.each([
    [['Code'], '1 app whitelisted'],
    [['Code', 'Terminal', 'Figma'], '3 apps whitelisted'],
    [[], null],
    [undefined, null],
  ])('apps %j read %s', (apps, line) => {
    expect(recoveryFigures({ ...SNAPSHOT, whitelistedApps: apps } as unknown as RecoveryData).appsLine).toBe(line);
  });

  it('reads a missing or unknown mode as Flow', () => {
    for (const mode of [undefined, null, 'Turbo']) {
      const f = recoveryFigures({ ...SNAPSHOT, mode } as unknown as RecoveryData);
      expect([f.mode, f.modeLabel]).toEqual(['Flow', 'Flow Mode']);
    }
  });

  it('shows a bandwidth of 0 but none when it is missing', () => {
    expect(recoveryFigures({ ...SNAPSHOT, bandwidthAtPause: 0 }).bandwidthLine).toBe('Bandwidth: 0%');
    expect(recoveryFigures({ ...SNAPSHOT, bandwidthAtPause: null }).bandwidthLine).toBeNull();
  });
});
