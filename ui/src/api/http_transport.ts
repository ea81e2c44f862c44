import { EventHub } from './event_hub';
import { errorString, unwrapReply, type Transport } from './transport';

const TOKEN_KEY = 'quorvin.bridgeToken';

interface EventSourceLike {
  addEventListener(type: string, listener: (event: MessageEvent) => void): void;
  close(): void;
}

export interface HttpTransportOptions {
  /** Origin of the test bridge; the page's own origin by default. */
  baseUrl: string;
  token: string;
  fetch?: typeof fetch;
  createEventSource?: (url: string) => EventSourceLike;
}

/**
 * The per-run token the test bridge requires: read from the page's query once and kept in
 * session storage so a reload without the query still works.
 */
export function bridgeToken(location: { search: string }, storage: Storage | undefined): string {
  const fromQuery = new URLSearchParams(location.search).get('token');
  if (fromQuery) {
    storage?.setItem(TOKEN_KEY, fromQuery);
    return fromQuery;
  }
  return storage?.getItem(TOKEN_KEY) ?? '';
}

// Under the test bridge: POST /invoke/<command> and /__shell/<op> with the token header;
// events from one server-sent-event stream opened on the first subscription.
export class HttpTransport implements Transport {
  private readonly fetchImpl: typeof fetch;
  private readonly createEventSource: (url: string) => EventSourceLike;
  private source: EventSourceLike | null = null;
  private readonly hub: EventHub;

  constructor(private readonly options: HttpTransportOptions) {
    this.fetchImpl = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.createEventSource = options.createEventSource ?? ((url) => new EventSource(url));
    this.hub = new EventHub((name) => this.watch(name));
  }

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    return this.post(`/invoke/${encodeURIComponent(cmd)}`, args);
  }

  shell(op: string, args: Record<string, unknown>): Promise<unknown> {
    return this.post(`/__shell/${encodeURIComponent(op)}`, args);
  }

  listen(name: string, handler: (payload: unknown) => void): () => void {
    return this.hub.subscribe(name, handler);
  }

  private async post(path: string, body: Record<string, unknown>): Promise<unknown> {
    let response: Response;
    try {
      response = await this.fetchImpl(new URL(path, this.options.baseUrl).toString(), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Quorvin-Token': this.options.token },
        body: JSON.stringify(body),
      });
    } catch (error) {
      throw `Test bridge unreachable: ${errorString(error)}`;
    }
    if (!response.ok) {
      const detail = await response
        .json()
        .then((body: unknown) => (body as { error?: unknown } | null)?.error)
        .catch(() => undefined);
      throw `Test bridge answered HTTP ${response.status}` + (typeof detail === 'string' ? `: ${detail}` : '');
    }
    let reply: unknown;
    try {
      reply = await response.json();
    } catch (error) {
      throw `Test bridge sent no JSON: ${errorString(error)}`;
    }
    return unwrapReply(reply);
  }

  // EventSource delivers a named event only to listeners of that name, so each name gets
  // one listener when it is first subscribed.
  private watch(name: string): void {
    if (!this.source) {
      const url = new URL('/events', this.options.baseUrl);
      url.searchParams.set('token', this.options.token);
      this.source = this.createEventSource(url.toString());
    }
    this.source.addEventListener(name, (event) => {
      let payload: unknown;
      try {
        payload = JSON.parse(event.data);
      } catch {
        console.error(`[Api] Event ${name} carried no JSON:`, event.data);
        return;
      }
      this.hub.dispatch(name, payload);
    });
  }
}
