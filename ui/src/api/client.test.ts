import { describe, expect, it } from 'vitest';
import { clientForWindow } from './client';

describe('clientForWindow', () => {
  it('uses the WebKit handler inside the program and installs the event entry point', async () => {
    const posted: unknown[] = [];
    const win = {
      location: { search: '', origin: 'quorvin://app' },
      sessionStorage,
      webkit: {
        messageHandlers: {
          quorvin: {
            postMessage: async (message: unknown) => {
              posted.push(message);
              return { ok: 'linux-x11' };
            },
          },
        },
      },
    } as unknown as Parameters<typeof clientForWindow>[0];
    const client = clientForWindow(win);
    expect(client.transport).toBe('webkit');
    await expect(client.api.getCurrentPlatform()).resolves.toBe('linux-x11');
    expect(posted).toEqual([{ cmd: 'get_current_platform', args: {} }]);

    const seen: unknown[] = [];
    client.listen('telemetry:session-start', (payload) => seen.push(payload));
    (win as unknown as { __quorvinDispatchEvent: (n: string, p: unknown) => void }).__quorvinDispatchEvent(
      'telemetry:session-start',
      { sessionId: 's-1' },
    );
    expect(seen).toEqual([{ sessionId: 's-1' }]);
  });

  it('uses HTTP with the token from the address when there is no WebKit handler', async () => {
    sessionStorage.clear();
    const requests: Array<{ url: string; token: string }> = [];
    const originalFetch = globalThis.fetch;
    globalThis.fetch = (async (url: string, init: RequestInit) => {
      requests.push({ url, token: (init.headers as Record<string, string>)['X-Quorvin-Token']! });
      return new Response(JSON.stringify({ ok: '2025-03-10' }));
    }) as typeof fetch;
    try {
      const win = {
        location: { search: '?token=cafe', origin: 'http://127.0.0.1:5555' },
        sessionStorage,
      } as unknown as Parameters<typeof clientForWindow>[0];
      const client = clientForWindow(win);
      expect(client.transport).toBe('http');
      await expect(client.api.getWorkdayDate()).resolves.toBe('2025-03-10');
      expect(requests).toEqual([{ url: 'http://127.0.0.1:5555/invoke/get_workday_date', token: 'cafe' }]);
    } finally {
      globalThis.fetch = originalFetch;
    }
  });
});
