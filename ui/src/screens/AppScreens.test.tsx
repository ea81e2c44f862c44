import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { CALIBRATION, QUIET_START, quietConsoleForEachTest, scriptedNative as scripted } from './testing/scripted_native';

// The charts draw on a canvas jsdom does not have; the history's own tests cover them.
vi.mock('../history/UPlotChart', () => ({ UPlotChart: () => <div data-testid="chart" /> }));

// The host as a whole, over a scripted native side: which screen shows for which
// stored state, and that the screens' reports reach the commands.

const SNAPSHOT = {
  sessionId: 'old',
  startedAt: '2026-12-16T09:00:00.000Z',
  plannedDurationMinutes: 50,
  mode: 'Legend',
  intention: 'Write the report',
  elapsedSeconds: 1230,
  bandwidthAtPause: 61,
  whitelistedApps: ['Code'],
  whitelistedTabs: [],
};

const badgeAnswers = {
  ...QUIET_START,
  get_streak: () => ({ id: 'd', streakType: 'daily', currentCount: 3, longestCount: 3, lastActivityDate: null, startedAt: null, updatedAt: 0 }),
};

quietConsoleForEachTest();

describe('the screen host', () => {
  it('opens the calibration by itself when the workday has none, and saves it', async () => {
    const native = scripted({ ...badgeAnswers, load_calibration: () => null });
    render(<App client={native.client} />);
    const dialog = await screen.findByRole('dialog', { name: 'Daily Calibration' });
    expect(native.sizes()).toContain('420x720');
    expect(screen.getByRole('toolbar', { name: 'Quorvin' }).textContent).toContain('Not Calibrated');
    for (let step = 0; step < 3; step++) fireEvent.click(within(dialog).getByRole('button', { name: 'Next' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Complete Calibration' }));
    await waitFor(() => expect(native.calls.some(([c]) => c === 'save_calibration')).toBe(true));
    const saved = native.calls.find(([c]) => c === 'save_calibration')![1].data as { calibrationScore: number; date: string };
    expect(saved).toMatchObject({ calibrationScore: 72, date: '2026-12-16' });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Daily Calibration' })).toBeNull());
    expect(await screen.findByText('Ready to Work')).toBeTruthy();
    expect(native.sizes().at(-1)).toBe('320x80');
  });

  it('shows the idle bar with the streak and opens the setup wizard from "Start Session"', async () => {
    const native = scripted({ ...badgeAnswers, load_calibration: () => CALIBRATION, get_system_apps: () => [], get_system_browsers: () => [] });
    render(<App client={native.client} />);
    expect(await screen.findByText('Ready to Work')).toBeTruthy();
    expect(await screen.findByText('🔥 3')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Start Session' }));
    expect(await screen.findByText('PREPARE YOUR MIND')).toBeTruthy();
    expect(native.sizes().at(-1)).toBe('420x700');
  });

  it('offers an interrupted session and continues it on the old clock', async () => {
    let snapshot: unknown = SNAPSHOT;
    let uuid = 0;
    const native = scripted({
      ...badgeAnswers,
      get_recovery_data: () => snapshot,
      clear_recovery_data: () => {
        snapshot = null;
        return null;
      },
      generate_uuid: () => `00000000-0000-4000-8000-${String(++uuid).padStart(12, '0')}`,
    });
    render(<App client={native.client} />);
    expect(await screen.findByText('Session Interrupted')).toBeTruthy();
    expect(screen.getByText('20 min elapsed • 30 min remaining')).toBeTruthy();
    expect(native.sizes().at(-1)).toBe('520x580');
    fireEvent.click(screen.getByRole('button', { name: 'Continue Session' }));
    expect(await screen.findByRole('button', { name: 'Stop Session' })).toBeTruthy();
    expect(screen.getByText('20:30 / 50:00')).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Bandwidth 61' })).toBeTruthy();
    expect(native.calls.some(([c, a]) => c === 'start_telemetry_monitor' && (a.whitelistedApps as string[])[0] === 'Code')).toBe(true);
  });

  it('parks a thought from the capture key and hands the focus back', async () => {
    const items: unknown[] = [];
    const native = scripted({
      ...badgeAnswers,
      load_calibration: () => CALIBRATION,
      get_active_parking_lot_items: () => items,
      add_parking_lot_item: (args) => {
        const item = { id: 'p1', text: args.text, timestamp: 1, status: 'OPEN', itemStatus: 'new', category: null, tags: [], action: null, sessionId: null, resolvedAt: null };
        items.push(item);
        return item;
      },
    });
    render(<App client={native.client} />);
    expect(await screen.findByText('Ready to Work')).toBeTruthy();
    native.emit('shell:capture', {});
    const input = await screen.findByRole('textbox', { name: 'Type a thought, task, or idea... (Press Enter)' });
    await waitFor(() => expect(document.activeElement).toBe(input));
    fireEvent.change(input, { target: { value: '  call the bank  ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(native.calls).toContainEqual(['shell:desktop', { capture: 'done' }]));
    expect(native.calls).toContainEqual(['add_parking_lot_item', { text: 'call the bank' }]);
    await waitFor(() => expect(screen.queryByRole('textbox', { name: 'Type a thought, task, or idea... (Press Enter)' })).toBeNull());
    expect(native.calls).toContainEqual(['shell:desktop', { state: 'idle' }]);
  });

  it('opens the setup from the tray only when no session runs', async () => {
    const native = scripted({ ...badgeAnswers, load_calibration: () => CALIBRATION, get_system_apps: () => [], get_system_browsers: () => [] });
    render(<App client={native.client} />);
    expect(await screen.findByText('Ready to Work')).toBeTruthy();
    native.emit('shell:tray-action', { action: 'start-session' });
    expect(await screen.findByText('PREPARE YOUR MIND')).toBeTruthy();
  });

  it('opens the history from the tray, sized as its panel', async () => {
    const native = scripted({ ...badgeAnswers, load_calibration: () => CALIBRATION });
    render(<App client={native.client} />);
    expect(await screen.findByText('Ready to Work')).toBeTruthy();
    native.emit('shell:tray-action', { action: 'history' });
    expect(await screen.findByRole('heading', { name: 'History' })).toBeTruthy();
    await waitFor(() => expect(native.calls.some(([cmd]) => cmd === 'shell:history')).toBe(true));
    expect(native.sizes().at(-1)).toBe('800x900');
  });
});
