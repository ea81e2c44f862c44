// How the command client reaches the native side. Inside the program this is the WebKit
// message handler; under the test bridge it is HTTP plus server-sent events.

export type EventHandler = (payload: unknown) => void;
export type Unsubscribe = () => void;

export interface Transport {
  /** Runs a native command; resolves with its value, rejects with its error string. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Runs a shell operation (not a command); same answer shape as invoke. */
  shell(op: string, args: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a named native event; the returned function unsubscribes. */
  listen(name: string, handler: EventHandler): Unsubscribe;
}

/** The native answer to a command or shell operation: exactly one of the two keys. */
export type Reply = { ok: unknown } | { error: string };

/** Turns a native answer into a value or a rejection with the error text. */
export function unwrapReply(reply: unknown): unknown {
  if (reply !== null && typeof reply === 'object') {
    if ('error' in reply) throw errorString((reply as { error: unknown }).error);
    if ('ok' in reply) return (reply as { ok: unknown }).ok;
  }
  throw `Malformed reply from the native side: ${safeJson(reply)}`;
}

/** Rejections always carry a string, whatever failed underneath. */
export function errorString(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return safeJson(error);
}

function safeJson(value: unknown): string {
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}
