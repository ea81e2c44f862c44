import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createClient } from '../api';
import type { Transport } from '../api';
import { AppController } from '../controller/app_controller';
import { CALIBRATION } from '../controller/testing/controller_harness';
import { FakeTime, RecordingLogger } from '../ports/fake_time';
import { formatClock, PlaceholderBar } from './PlaceholderBar';
import { startsWindowDrag } from './drag_region';

const DEFAULT_ANSWERS: Record<string, () => Promise<unknown>> = {
  load_calibration: async () => CALIBRATION,
  generate_uuid: async () => '11111111-2222-4333-8444-555555555555',
  check_permissions: async () => ({ platform: 'linux-x11', allGranted: true, permissions: [], instructions: null }),
  check_streak_at_risk: async () => false,
  get_active_parking_lot_items: async () => [],
  get_next_session_items: async () => [],
  evaluate_badges_for_session: async () => ({ unlocked: [], progressUpdates: [], streakUpdates: [] }),
};

function setup(answers: Record<string, () => Promise<unknown>> = {}) {
  const commands: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const transport: Transport = {
    invoke: (cmd, args) => {
      commands.push({ cmd, args });
      return (answers[cmd] ?? DEFAULT_ANSWERS[cmd] ?? (() => Promise.resolve(null)))();
    },
    shell: async () => null,
    listen: (name, handler) => {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name)!.add(handler);
      return () => listeners.get(name)!.delete(handler);
    },
  };
  const client = createClient(transport, 'http');
  const time = new FakeTime();
  const controller = new AppController({
    api: client.api,
    shell: client.shell,
    listen: client.listen,
    clock: time,
    scheduler: time,
    logger: new RecordingLogger(),
    platform: 'other',
  });
  const emit = (name: string, payload: unknown) => listeners.get(name)?.forEach((handler) => handler(payload));
  const names = () => commands.map((c) => c.cmd);
  return { client, controller, commands, names, emit, time };
}

let mounted: AppController[] = [];

async function renderBar(answers?: Record<string, () => Promise<unknown>>) {
  const env = setup(answers);
  mounted.push(env.controller);
  render(<PlaceholderBar client={env.client} controller={env.controller} />);
  await act(async () => {
    await env.controller.mount();
  });
  return env;
}

afterEach(() => {
  cleanup();
  mounted.forEach((controller) => controller.unmount());
  mounted = [];
  vi.restoreAllMocks();
});

describe('PlaceholderBar', () => {
  it('shows the loading pill, then the calibrated bandwidth and a start control', async () => {
    const env = setup({ load_calibration: () => new Promise(() => {}) });
    mounted.push(env.controller);
    render(<PlaceholderBar client={env.client} controller={env.controller} />);
    await act(async () => {
      void env.controller.mount();
    });
    expect(screen.getByTestId('hud.status').textContent).toBe('Initializing...');
    expect(screen.queryByTestId('hud.start')).toBeNull();
    cleanup();

    await renderBar();
    await waitFor(() => expect(screen.getByTestId('hud.screen').textContent).toBe('idle'));
    expect(screen.getByTestId('hud.status').textContent).toBe('Ready to Work');
    expect(screen.getByTestId('hud.bandwidth').textContent).toBe('80');
    expect(screen.getByTestId('hud.start')).toBeTruthy();
  });

  it('runs a session from start to the stored end', async () => {
    const env = await renderBar();
    fireEvent.change(screen.getByTestId('hud.mode'), { target: { value: 'Legend' } });
    await act(async () => fireEvent.click(screen.getByTestId('hud.start')));
    await waitFor(() => expect(screen.getByTestId('hud.screen').textContent).toBe('session'));
    const start = env.commands.find((c) => c.cmd === 'start_telemetry_monitor');
    expect(start?.args).toEqual({
      sessionId: '11111111-2222-4333-8444-555555555555',
      whitelistedApps: ['Code', 'Terminal'],
      whitelistedDomains: ['github.com'],
    });
    expect(screen.getByTestId('hud.bar').getAttribute('data-session-id')).toBe('11111111-2222-4333-8444-555555555555');
    expect(screen.getByTestId('hud.clock').textContent).toBe('25:00');
    act(() => env.time.advance(5000));
    expect(screen.getByTestId('hud.clock').textContent).toBe('24:55');

    act(() =>
      env.emit('telemetry:non-whitelisted-app', { eventType: 'non_whitelisted_app', appInfo: { appName: 'Steam', bundleId: null } }),
    );
    expect(screen.getByTestId('hud.block-screen').textContent).toContain('Steam is blocked.');
    expect(Number(screen.getByTestId('hud.bandwidth').textContent)).toBe(68);

    fireEvent.click(screen.getByTestId('hud.stop'));
    await act(async () => fireEvent.click(screen.getByTestId('hud.end-confirm')));
    await waitFor(() => expect(screen.getByTestId('hud.screen').textContent).toBe('post-session'));
    expect(env.names()).toEqual(expect.arrayContaining(['stop_telemetry_monitor', 'save_telemetry_stats', 'clear_recovery_data']));
    expect(screen.getByTestId('hud.panel').getAttribute('data-panel')).toBe('postSessionSummary');
  });

  it('calibrates with the default answers when no calibration exists', async () => {
    const env = await renderBar({ load_calibration: async () => null, get_workday_date: async () => '2026-01-05' });
    await waitFor(() => expect(screen.getByTestId('hud.screen').textContent).toBe('not-calibrated'));
    await act(async () => fireEvent.click(screen.getByTestId('hud.calibrate-default')));
    await waitFor(() => expect(screen.getByTestId('hud.screen').textContent).toBe('idle'));
    const saved = env.commands.find((c) => c.cmd === 'save_calibration');
    expect(saved?.args.data).toMatchObject({ date: '2026-01-05', calibrationScore: 72 });
    expect(screen.getByTestId('hud.bandwidth').textContent).toBe('72');
  });

  it('starts a window drag on a left press on the bar only', async () => {
    const env = await renderBar();
    fireEvent.mouseDown(screen.getByTestId('hud.screen'), { button: 0 });
    fireEvent.mouseDown(screen.getByTestId('hud.bar'), { button: 2 });
    fireEvent.mouseDown(screen.getByTestId('hud.start'), { button: 0 });
    expect(env.names().filter((c) => c === 'start_dragging')).toHaveLength(1);
  });

  it.each([
    [0, '0:00'],
    [5, '0:05'],
    [90 * 60, '90:00'],
    [61.9, '1:01'],
  ])('formats %s seconds as %s', (seconds, text) => expect(formatClock(seconds)).toBe(text));
});

describe('startsWindowDrag', () => {
  const bar = document.createElement('div');
  bar.innerHTML = `
    <span id="text">Ready</span>
    <button id="button"><span id="inButton">x</span></button>
    <input id="input" />
    <div data-clickable id="clickable"><i id="inClickable"></i></div>`;
  const outside = document.createElement('span');
  const at = (id: string) => bar.querySelector(`#${id}`);

  it.each([
    ['plain text', 'text', true],
    ['a button', 'button', false],
    ['something inside a button', 'inButton', false],
    ['a text field', 'input', false],
    ['an element marked clickable', 'clickable', false],
    ['something inside a clickable element', 'inClickable', false],
  ])('a press on %s drags: %s', (_, id, drags) => {
    expect(startsWindowDrag({ button: 0, target: at(id) }, bar)).toBe(drags);
  });

  it('ignores other buttons and targets outside the bar', () => {
    expect(startsWindowDrag({ button: 0, target: bar }, bar)).toBe(true);
    expect(startsWindowDrag({ button: 1, target: at('text') }, bar)).toBe(false);
    expect(startsWindowDrag({ button: 0, target: outside }, bar)).toBe(false);
  });
});
