import { HttpTransport, bridgeToken } from './http_transport';
import { createQuorvinApi, type QuorvinApi } from './quorvin_api';
import { createQuorvinShell, type QuorvinShell } from './shell';
import { StoreFaultWatch, type StoreFaultHandler } from './store_faults';
import type { EventHandler, Transport, Unsubscribe } from './transport';
import { WebKitTransport, hasWebKitHandler, type WebKitHost } from './webkit_transport';

export interface QuorvinClient {
  api: QuorvinApi;
  shell: QuorvinShell;
  /** Subscribes to a named native event; the returned function unsubscribes. */
  listen(name: string, handler: EventHandler): Unsubscribe;
  /** Hears of every command the store refused for want of space, a writable folder or its file. */
  onStoreFault(handler: StoreFaultHandler): Unsubscribe;
  transport: 'webkit' | 'http';
}

export function createClient(transport: Transport, kind: QuorvinClient['transport']): QuorvinClient {
  const watched = new StoreFaultWatch(transport);
  return {
    api: createQuorvinApi(watched),
    shell: createQuorvinShell(watched),
    listen: (name, handler) => watched.listen(name, handler),
    onStoreFault: (handler) => watched.onFault(handler),
    transport: kind,
  };
}

/** The WebKit handler when the program hosts the page, HTTP + SSE otherwise (test bridge). */
export function clientForWindow(win: Window & WebKitHost): QuorvinClient {
  if (hasWebKitHandler(win)) return createClient(new WebKitTransport(win), 'webkit');
  let storage: Storage | undefined;
  try {
    storage = win.sessionStorage;
  } catch {
    storage = undefined;
  }
  const token = bridgeToken(win.location, storage);
  return createClient(new HttpTransport({ baseUrl: win.location.origin, token }), 'http');
}

let client: QuorvinClient | null = null;

/** The page's one client, chosen the first time it is needed. */
export function getClient(): QuorvinClient {
  client ??= clientForWindow(window);
  return client;
}

// Inside the program the event entry point must exist as soon as the bundle runs, so the
// client is created at load there; elsewhere it waits until first use.
if (typeof window !== 'undefined' && hasWebKitHandler(window as WebKitHost)) {
  getClient();
}
