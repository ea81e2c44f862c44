import { describe, expect, it } from 'vitest';
import { FakeEvents } from '../controller/testing/controller_harness';
import { RecordingLogger } from '../ports/fake_time';
import { TelemetrySubscriber } from './telemetry_subscription';

describe('TelemetrySubscriber', () => {
  it('keeps one subscription: subscribing again removes the earlier listeners first', () => {
    const events = new FakeEvents();
    const logger = new RecordingLogger();
    const subscriber = new TelemetrySubscriber(events.listen, logger);
    const seen: string[] = [];
    subscriber.subscribe({ appSwitch: () => seen.push('first'), anyEvent: () => seen.push('any') });
    expect(events.count()).toBe(2);
    const unsubscribe = subscriber.subscribe({ appSwitch: () => seen.push('second') });
    expect(events.count()).toBe(1);
    expect(logger.lines).toContain('[Telemetry] Listeners cleaned up');
    events.emit('telemetry:app-switch', { appInfo: { appName: 'Code' } });
    expect(seen).toEqual(['second']);
    expect(logger.lines).toContain('[Telemetry] App switch: Code');
    unsubscribe();
    unsubscribe();
    expect(events.count()).toBe(0);
  });

  it('never reaches old handlers through a source that keeps delivering, and survives a throwing handler', () => {
    let captured: ((payload: unknown) => void) | undefined;
    const logger = new RecordingLogger();
    const subscriber = new TelemetrySubscriber((_name, handler) => {
      captured = handler;
      return () => {}; // a source that does not really detach
    }, logger);
    let calls = 0;
    const unsubscribe = subscriber.subscribe({
      appSwitch: () => {
        calls++;
        throw new Error('boom');
      },
    });
    expect(() => captured!({ appInfo: { appName: 'x' } })).not.toThrow();
    expect(logger.has('[Telemetry] Handler failed:')).toBe(true);
    unsubscribe();
    captured!({ appInfo: { appName: 'x' } });
    expect(calls).toBe(1);
  });
});
