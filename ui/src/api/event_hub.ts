import type { EventHandler, Unsubscribe } from './transport';

// Fans one stream of named events out to the page's subscribers. A handler that throws is
// logged and does not keep the others from running.
export class EventHub {
  private readonly handlers = new Map<string, Set<EventHandler>>();

  constructor(
    /** Called when a name gains its first subscriber (the HTTP transport registers it). */
    private readonly onFirstSubscriber?: (name: string) => void,
  ) {}

  subscribe(name: string, handler: EventHandler): Unsubscribe {
    let set = this.handlers.get(name);
    if (!set) {
      set = new Set();
      this.handlers.set(name, set);
      this.onFirstSubscriber?.(name);
    }
    // Wrap so the same function subscribed twice gets two independent subscriptions.
    const entry: EventHandler = (payload) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  dispatch(name: string, payload: unknown): void {
    const set = this.handlers.get(name);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(`[Api] Event handler for ${name} failed:`, error);
      }
    }
  }

  names(): string[] {
    return [...this.handlers.keys()];
  }
}
