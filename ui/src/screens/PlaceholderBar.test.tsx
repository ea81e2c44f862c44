import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createClient } from '../api';
import type { Transport } from '../api';
import { PlaceholderBar } from './PlaceholderBar';
import { startsWindowDrag } from './drag_region';

function fakeTransport(answers: Record<string, () => Promise<unknown>> = {}) {
  const commands: string[] = [];
  const shellOps: Array<{ op: string; args: Record<string, unknown> }> = [];
  const transport: Transport = {
    invoke: (cmd) => {
      commands.push(cmd);
      return (answers[cmd] ?? (() => Promise.resolve(null)))();
    },
    shell: async (op, args) => {
      shellOps.push({ op, args });
      return null;
    },
    listen: () => () => {},
  };
  return { client: createClient(transport, 'http'), commands, shellOps };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('PlaceholderBar', () => {
  it('asks for always-on-top, logs the workday date, then says it is ready', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    let answer!: (value: string) => void;
    const { client, commands, shellOps } = fakeTransport({
      get_workday_date: () => new Promise((resolve) => (answer = resolve)),
    });
    render(<PlaceholderBar client={client} />);
    expect(screen.getByTestId('hud.status').textContent).toBe('Initializing...');

    await waitFor(() => expect(commands).toEqual(['get_workday_date']));
    expect(shellOps).toEqual([{ op: 'setAlwaysOnTop', args: { onTop: true } }]);
    expect(screen.getByTestId('hud.status').textContent).toBe('Initializing...');

    await act(async () => answer('2025-03-01'));
    expect(screen.getByTestId('hud.status').textContent).toBe('Ready to Work');
    expect(log).toHaveBeenCalledWith('[App] Workday date: 2025-03-01');
  });

  it('still becomes ready when the command fails, and logs the error', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { client } = fakeTransport({ get_workday_date: () => Promise.reject('poisoned lock') });
    render(<PlaceholderBar client={client} />);
    await waitFor(() => expect(screen.getByTestId('hud.status').textContent).toBe('Ready to Work'));
    expect(error).toHaveBeenCalledWith('[App] Failed to get workday date:', 'poisoned lock');
  });

  it('starts a window drag on a left press on the bar only', async () => {
    const { client, commands } = fakeTransport();
    render(<PlaceholderBar client={client} />);
    await waitFor(() => expect(commands).toContain('get_workday_date'));
    fireEvent.mouseDown(screen.getByTestId('hud.status'), { button: 0 });
    fireEvent.mouseDown(screen.getByTestId('hud.bar'), { button: 2 });
    expect(commands.filter((c) => c === 'start_dragging')).toHaveLength(1);
  });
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
