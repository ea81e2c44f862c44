import { describe, expect, it, vi } from 'vitest';
import { createClient } from './client';
import { WebKitTransport, hasWebKitHandler, type WebKitHost } from './webkit_transport';

function fakeHost(reply: (message: unknown) => Promise<unknown>) {
  const messages: Record<string, unknown[]> = { quorvin: [], quorvinShell: [] };
  const handler = (name: string) => ({
    postMessage: (message: unknown) => {
      messages[name]!.push(message);
      return reply(message);
    },
  });
  const host: WebKitHost = {
    webkit: { messageHandlers: { quorvin: handler('quorvin'), quorvinShell: handler('quorvinShell') } },
  };
  return { host, messages };
}

describe('WebKitTransport', () => {
  it('posts {cmd, args} to the command handler and resolves with ok', async () => {
    const { host, messages } = fakeHost(async () => ({ ok: [320, 80] }));
    const client = createClient(new WebKitTransport(host), 'webkit');
    await expect(client.api.getWindowSize()).resolves.toEqual([320, 80]);
    expect(messages.quorvin).toEqual([{ cmd: 'get_window_size', args: {} }]);
  });

  it('parses replies that arrive as their JSON text, as the shell sends them', async () => {
    const { host } = fakeHost(async (message) =>
      (message as { cmd: string }).cmd === 'get_window_size' ? '{"ok":[320,80]}' : '{"error":"Window not found"}',
    );
    const client = createClient(new WebKitTransport(host), 'webkit');
    await expect(client.api.getWindowSize()).resolves.toEqual([320, 80]);
    await expect(client.api.isAlwaysOnTop()).rejects.toBe('Window not found');
  });

  it.each([
    ['an error reply', async () => ({ error: 'Window not found' }), 'Window not found'],
    ['reply text that is not JSON', async () => '{"ok":', 'Malformed reply from the native side: {"ok":'],
    ['reply text of neither shape', async () => '42', 'Malformed reply from the native side: 42'],
    ['a rejected message', async () => Promise.reject(new Error('handler gone')), 'handler gone'],
    ['a reply of neither shape', async () => 42, 'Malformed reply from the native side: 42'],
  ])('rejects with a string on %s', async (_, reply, text) => {
    const { host } = fakeHost(reply);
    const client = createClient(new WebKitTransport(host), 'webkit');
    await expect(client.api.isAlwaysOnTop()).rejects.toBe(text);
  });

  it('sends shell operations on their own handler, never as commands', async () => {
    const { host, messages } = fakeHost(async () => ({ ok: null }));
    const client = createClient(new WebKitTransport(host), 'webkit');
    await client.shell.setAlwaysOnTop(true);
    await client.shell.openExternal('https://example.org/share?text=hi');
    expect(messages.quorvinShell).toEqual([
      { op: 'setAlwaysOnTop', onTop: true },
      { op: 'openExternal', url: 'https://example.org/share?text=hi' },
    ]);
    expect(messages.quorvin).toEqual([]);
  });

  it('delivers native events to subscribers until they unsubscribe', () => {
    const { host } = fakeHost(async () => ({ ok: null }));
    const client = createClient(new WebKitTransport(host), 'webkit');
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = client.listen('telemetry:app-switch', first);
    client.listen('telemetry:app-switch', second);
    client.listen('telemetry:tab-switch', () => {
      throw new Error('a failing handler must not stop the others');
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});

    host.__quorvinDispatchEvent!('telemetry:app-switch', { eventType: 'app_switch' });
    host.__quorvinDispatchEvent!('telemetry:tab-switch', {});
    stopFirst();
    stopFirst();
    host.__quorvinDispatchEvent!('telemetry:app-switch', { eventType: 'app_switch', n: 2 });
    host.__quorvinDispatchEvent!('telemetry:unheard', {});

    expect(first.mock.calls).toEqual([[{ eventType: 'app_switch' }]]);
    expect(second.mock.calls).toEqual([[{ eventType: 'app_switch' }], [{ eventType: 'app_switch', n: 2 }]]);
    expect(errors).toHaveBeenCalledOnce();
    errors.mockRestore();
  });

  it('is chosen only when the command handler is present', () => {
    expect(hasWebKitHandler(fakeHost(async () => null).host)).toBe(true);
    expect(hasWebKitHandler({})).toBe(false);
    expect(hasWebKitHandler({ webkit: { messageHandlers: {} } })).toBe(false);
  });
});
