import { errorString, type EventHandler, type Transport, type Unsubscribe } from './transport';

/**
 * A command the native store refused for a reason the person at the keyboard can act on.
 * Every other failure stays with the caller that asked; these concern every save to come,
 * so the page says them once, wherever they happened. `calibrationNotSaved` is the page's
 * own: a calibration whose panel had already closed when its save failed.
 */
export type StoreFaultKind = 'diskFull' | 'readOnly' | 'fileGone' | 'diskError' | 'calibrationNotSaved';

export interface StoreFault {
  kind: StoreFaultKind;
  /** The native error text, shown small for whoever wants the detail. */
  detail: string;
}

// Matched against the store's own error texts (SQLite's, with the operating system's reason).
const RULES: readonly (readonly [RegExp, StoreFaultKind])[] = [
  [/was deleted or moved while Quorvin was running/, 'fileGone'],
  [/database or disk is full|No space left on device/, 'diskFull'],
  [/attempt to write a readonly database|Read-only file system/, 'readOnly'],
  [/disk I\/O error|unable to open database file/, 'diskError'],
];

export function classifyStoreFault(error: string): StoreFault | null {
  for (const [pattern, kind] of RULES) {
    if (pattern.test(error)) return { kind, detail: error };
  }
  return null;
}

export type StoreFaultHandler = (fault: StoreFault) => void;

/** A transport that reports store faults among the commands' rejections, which it passes on unchanged. */
export class StoreFaultWatch implements Transport {
  private readonly handlers = new Set<StoreFaultHandler>();

  constructor(private readonly inner: Transport) {}

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    return this.inner.invoke(cmd, args).catch((error: unknown) => {
      const fault = classifyStoreFault(errorString(error));
      if (fault) for (const handler of [...this.handlers]) handler(fault);
      throw error;
    });
  }

  shell(op: string, args: Record<string, unknown>): Promise<unknown> {
    return this.inner.shell(op, args);
  }

  listen(name: string, handler: EventHandler): Unsubscribe {
    return this.inner.listen(name, handler);
  }

  onFault(handler: StoreFaultHandler): Unsubscribe {
    this.handlers.add(handler);
    return () => {
      this.handlers.delete(handler);
    };
  }
}
