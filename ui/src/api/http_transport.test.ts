import { describe, expect, it, vi } from 'vitest';
import { createClient } from './client';
import { HttpTransport, bridgeToken } from './http_transport';

class FakeEventSource {
  listeners = new Map<string, Array<(event: MessageEvent) => void>>();
  constructor(readonly url: string) {}
  addEventListener(type: string, listener: (event: MessageEvent) => void) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  close() {}
  emit(type: string, data: string) {
    for (const listener of this.listeners.get(type) ?? []) listener(new MessageEvent(type, { data }));
  }
}

function setup(respond: (url: string, init: RequestInit) => Response | Promise<Response>) {
  const requests: Array<{ url: string; init: RequestInit }> = [];
  const sources: FakeEventSource[] = [];
  const transport = new HttpTransport({
    baseUrl: 'http://127.0.0.1:4321',
    token: 'abc123',
    fetch: (async (url: string, init: RequestInit) => {
      requests.push({ url, init });
      return respond(url, init);
    }) as typeof fetch,
    createEventSource: (url) => {
      const source = new FakeEventSource(url);
      sources.push(source);
      return source;
    },
  });
  return { client: createClient(transport, 'http'), requests, sources };
}

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

describe('HttpTransport', () => {
  it('posts the argument object to /invoke/<command> with the token header', async () => {
    const { client, requests } = setup(() => json({ ok: { appName: 'x' } }));
    await expect(client.api.addParkingLotItem('idea')).resolves.toEqual({ appName: 'x' });
    expect(requests).toHaveLength(1);
    expect(requests[0]!.url).toBe('http://127.0.0.1:4321/invoke/add_parking_lot_item');
    expect(requests[0]!.init.method).toBe('POST');
    expect((requests[0]!.init.headers as Record<string, string>)['X-Quorvin-Token']).toBe('abc123');
    expect(JSON.parse(requests[0]!.init.body as string)).toEqual({ text: 'idea' });
  });

  it.each([
    ['an error reply', () => json({ error: 'Parking lot item not found: p-9' }), 'Parking lot item not found: p-9'],
    ['a refused token', () => json({ error: 'forbidden' }, 403), 'Test bridge answered HTTP 403: forbidden'],
    ['a failure without a JSON body', () => new Response('gone', { status: 502 }), 'Test bridge answered HTTP 502'],
    ['a body that is not JSON', () => new Response('<html>', { status: 200 }), /^Test bridge sent no JSON/],
    ['a network failure', () => Promise.reject(new TypeError('connection refused')), 'Test bridge unreachable: connection refused'],
  ])('rejects with a string on %s', async (_, respond, text) => {
    const { client } = setup(respond as () => Response);
    const result = client.api.deleteParkingLotItem('p-9');
    if (typeof text === 'string') await expect(result).rejects.toBe(text);
    else await expect(result).rejects.toMatch(text);
  });

  it('sends shell operations to /__shell/<op>', async () => {
    const { client, requests } = setup(() => json({ ok: null }));
    await client.shell.setAlwaysOnTop(true);
    expect(requests[0]!.url).toBe('http://127.0.0.1:4321/__shell/setAlwaysOnTop');
    expect(JSON.parse(requests[0]!.init.body as string)).toEqual({ onTop: true });
  });

  it('opens one event stream with the token and fans events out until unsubscribed', () => {
    const { client, sources } = setup(() => json({ ok: null }));
    expect(sources).toHaveLength(0);
    const appSwitch = vi.fn();
    const any = vi.fn();
    const stop = client.listen('telemetry:app-switch', appSwitch);
    client.listen('telemetry:event', any);
    expect(sources).toHaveLength(1);
    expect(sources[0]!.url).toBe('http://127.0.0.1:4321/events?token=abc123');

    sources[0]!.emit('telemetry:app-switch', '{"eventType":"app_switch"}');
    sources[0]!.emit('telemetry:event', '{"eventType":"app_switch"}');
    stop();
    sources[0]!.emit('telemetry:app-switch', '{"eventType":"app_switch"}');

    expect(appSwitch.mock.calls).toEqual([[{ eventType: 'app_switch' }]]);
    expect(any).toHaveBeenCalledOnce();
    // Subscribing again to a name already watched adds no second stream listener.
    const again = vi.fn();
    client.listen('telemetry:app-switch', again);
    sources[0]!.emit('telemetry:app-switch', '{}');
    expect(again).toHaveBeenCalledOnce();
    expect(sources[0]!.listeners.get('telemetry:app-switch')).toHaveLength(1);
  });
});

describe('bridgeToken', () => {
  it('takes the token from the query once and keeps it for reloads', () => {
    sessionStorage.clear();
    expect(bridgeToken({ search: '?token=f00d' }, sessionStorage)).toBe('f00d');
    expect(bridgeToken({ search: '' }, sessionStorage)).toBe('f00d');
    expect(bridgeToken({ search: '?token=beef' }, sessionStorage)).toBe('beef');
    sessionStorage.clear();
    expect(bridgeToken({ search: '' }, sessionStorage)).toBe('');
  });
});
