import { EventHub } from './event_hub';
import { errorString, unwrapReply, type Transport } from './transport';

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

export interface WebKitHost {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  __quorvinDispatchEvent?: (name: string, payload: unknown) => void;
}

/** True inside the desktop program, where the native command handler is installed. */
export function hasWebKitHandler(host: WebKitHost): boolean {
  return typeof host.webkit?.messageHandlers?.quorvin?.postMessage === 'function';
}

// Inside the program: commands and shell operations go through the two script message
// handlers (each answers {ok} or {error}); native code pushes events by calling
// window.__quorvinDispatchEvent(name, payload) on the main thread.
export class WebKitTransport implements Transport {
  private readonly hub = new EventHub();

  constructor(private readonly host: WebKitHost) {
    host.__quorvinDispatchEvent = (name, payload) => this.hub.dispatch(name, payload);
  }

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    return this.post('quorvin', { cmd, args });
  }

  shell(op: string, args: Record<string, unknown>): Promise<unknown> {
    return this.post('quorvinShell', { ...args, op });
  }

  listen(name: string, handler: (payload: unknown) => void): () => void {
    return this.hub.subscribe(name, handler);
  }

  private async post(handlerName: string, message: unknown): Promise<unknown> {
    const handler = this.host.webkit?.messageHandlers?.[handlerName];
    if (!handler) throw `Native handler ${handlerName} is not available`;
    let reply: unknown;
    try {
      reply = await handler.postMessage(message);
    } catch (error) {
      throw errorString(error);
    }
    return unwrapReply(typeof reply === 'string' ? parseReply(reply) : reply);
  }
}

/**
 * The shell answers with the reply's JSON text (a large object costs WebKit far more to hand
 * over than its text costs to parse here).
 */
function parseReply(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw `Malformed reply from the native side: ${text.length > 200 ? `${text.slice(0, 200)}…` : text}`;
  }
}
