import { cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { App } from './App';
import { createClient, type Transport } from './api';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function client(answers: Record<string, () => Promise<unknown>>) {
  const transport: Transport = {
    invoke: (cmd) => (answers[cmd] ?? (() => Promise.resolve(null)))(),
    shell: async () => null,
    listen: () => () => {},
  };
  return createClient(transport, 'http');
}

it('logs the workday date the native side answers at start', async () => {
  const log = vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  render(<App client={client({ get_workday_date: async () => '2025-03-10' })} />);
  await waitFor(() => expect(log).toHaveBeenCalledWith('[App] Workday date: 2025-03-10'));
});

it('logs the error when the command fails', async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  render(<App client={client({ get_workday_date: () => Promise.reject('poisoned lock: another task failed inside') })} />);
  await waitFor(() =>
    expect(error).toHaveBeenCalledWith('[App] Failed to get workday date:', 'poisoned lock: another task failed inside'),
  );
});
