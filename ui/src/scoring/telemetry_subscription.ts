import { TELEMETRY_EVENTS } from '../api/records';
import type { ListenFn, Logger, Unsubscribe } from '../ports';
import type { TelemetryPayload } from './types';

export type TelemetryHandlerKey = keyof typeof TELEMETRY_EVENTS;
export type TelemetryHandler = (payload: TelemetryPayload) => void;
export type TelemetryHandlers = Partial<Record<TelemetryHandlerKey, TelemetryHandler>>;

function asPayload(raw: unknown): TelemetryPayload {
  return raw !== null && typeof raw === 'object' ? (raw as TelemetryPayload) : {};
}

function arrivalLine(key: TelemetryHandlerKey, payload: TelemetryPayload): unknown[] {
  const name = payload.appInfo?.appName;
  switch (key) {
    case 'appSwitch':
      return ['[Telemetry] App switch:', name];
    case 'nonWhitelistedApp':
      return ['[Telemetry] Non-whitelisted app:', name];
    case 'tabSwitch':
      return ['[Telemetry] Tab switch:', payload.browserTab?.domain];
    case 'nonWhitelistedDomain':
      return ['[Telemetry] Non-whitelisted domain:', payload.browserTab?.domain];
    case 'returnToWhitelisted':
      return ['[Telemetry] Returned to whitelisted:', name];
    case 'sessionStart':
      return ['[Telemetry] Session started'];
    case 'sessionEnd':
      return ['[Telemetry] Session ended'];
    case 'interventionTriggered':
      return ['[Telemetry] Intervention triggered'];
    case 'anyEvent':
      return name === undefined ? ['[Telemetry] Event:', payload.eventType] : ['[Telemetry] Event:', payload.eventType, name];
  }
}

/**
 * Holds at most one set of telemetry listeners. Subscribing again first removes the
 * previous set, so a session can never be penalised twice by stale handlers.
 */
export class TelemetrySubscriber {
  private current: Unsubscribe[] = [];
  private generation = 0;

  constructor(
    private readonly listen: ListenFn,
    private readonly logger: Logger,
  ) {}

  subscribe(handlers: TelemetryHandlers): Unsubscribe {
    if (this.current.length > 0) {
      this.removeAll();
      this.logger.log('[Telemetry] Listeners cleaned up');
    }
    this.logger.log('[Telemetry] Setting up event listeners...');
    const generation = ++this.generation;
    for (const key of Object.keys(TELEMETRY_EVENTS) as TelemetryHandlerKey[]) {
      const handler = handlers[key];
      if (!handler) continue;
      this.current.push(
        this.listen(TELEMETRY_EVENTS[key], (raw) => {
          // A source that still delivers after unsubscribing must not reach old handlers.
          if (generation !== this.generation) return;
          const payload = asPayload(raw);
          this.logger.log(...arrivalLine(key, payload));
          try {
            handler(payload);
          } catch (error) {
            this.logger.error('[Telemetry] Handler failed:', error);
          }
        }),
      );
    }
    this.logger.log('[Telemetry] Listeners setup complete');
    return () => {
      if (generation === this.generation) this.removeAll();
    };
  }

  get isSubscribed(): boolean {
    return this.current.length > 0;
  }

  private removeAll(): void {
    const listeners = this.current;
    this.current = [];
    this.generation++;
    for (const unsubscribe of listeners) {
      try {
        unsubscribe();
      } catch {
        // An event source that fails to detach is already unusable; nothing to undo.
      }
    }
  }
}
