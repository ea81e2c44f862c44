import { beforeEach, describe, expect, it } from 'vitest';
import { FakeTime, RecordingLogger } from '../ports/fake_time';
import { BandwidthEngine } from './bandwidth_engine';

let time: FakeTime;
let logger: RecordingLogger;
let events: string[];

function engineAt(start: number, mode: string): BandwidthEngine {
  const engine = new BandwidthEngine(time, logger);
  engine.setCallbacks({
    onFrictionTrigger: () => events.push('friction'),
    onFocusSlippingTrigger: () => events.push('slipping'),
    onFlowAchieved: () => events.push('achieved'),
    onFlowLost: () => events.push(`lost:${engine.isInFlow}`),
  });
  engine.setInputs({ startingBandwidth: start, mode });
  engine.setInputs({ isActive: true });
  return engine;
}

/** Seconds of a running session: the drain tick, then the flow check. */
function run(engine: BandwidthEngine, seconds: number): void {
  for (let i = 0; i < seconds; i++) {
    time.advance(1000);
    engine.tick();
    engine.flowTick();
  }
}

beforeEach(() => {
  time = new FakeTime();
  logger = new RecordingLogger();
  events = [];
});

describe('BandwidthEngine', () => {
  it('follows the calibration outside a session and resets when the session starts', () => {
    const engine = new BandwidthEngine(time, logger);
    expect(engine.current).toBe(75);
    engine.setInputs({ startingBandwidth: 64.6 });
    expect(engine.current).toBe(65);
    engine.setInputs({ isActive: true, mode: 'Zen' });
    expect(logger.has('[BandwidthEngine] Engine reset')).toBe(true);
    expect(engine.isInFlow).toBe(false);
  });

  it('keeps a Legend session left alone at 80 in flow and back at 80 after 10 minutes', () => {
    const engine = engineAt(80, 'Legend');
    expect(engine.isInFlow).toBe(true);
    run(engine, 299);
    expect(engine.exact).toBeCloseTo(80 - 0.2 * (299 / 60), 6);
    run(engine, 1);
    expect(engine.exact).toBeCloseTo(81 - 1, 6); // drained 1 point, recovered 1 point
    run(engine, 300);
    expect(engine.exact).toBeCloseTo(80, 6);
    expect(engine.current).toBe(80);
    expect(engine.trend).toBe('stable');
  });

  it('drains by mode outside flow and never recovers at or below 70', () => {
    const zen = engineAt(69, 'Zen');
    run(zen, 600);
    expect(zen.exact).toBeCloseTo(69 - 1.5, 6);
    const flow = engineAt(69, 'Flow');
    run(flow, 600);
    expect(flow.exact).toBeCloseTo(69 - 2.5, 6);
  });

  it('reports friction once per descent and re-arms only after climbing back to 65', () => {
    const engine = engineAt(61, 'Flow');
    run(engine, 300);
    expect(events).toEqual(['friction']);
    engine.applyTelemetryBonus(4.5, 'test'); // back to ~64.3: not re-armed
    run(engine, 1200);
    expect(events).toEqual(['friction']);
    engine.applyTelemetryBonus(100 - engine.exact - 34, 'test'); // ~66
    run(engine, 2);
    run(engine, 1600); // drains across 60 again
    expect(events).toEqual(['friction', 'friction']);
  });

  it('reports nothing when a penalty jumps across a threshold, then focus slipping when the drain crosses 50', () => {
    const engine = engineAt(62, 'Flow');
    engine.applyTelemetryPenalty(-7, 'Netflix (entertainment)');
    expect(engine.exact).toBe(55);
    expect(logger.has('[BandwidthEngine] Telemetry penalty: -7 (Netflix (entertainment)) | 62 → 55')).toBe(true);
    run(engine, 1100);
    expect(events).toEqual([]);
    run(engine, 200);
    expect(events).toEqual(['slipping']);
  });

  it('holds flow between 60 and 70 and reports the loss after the state changed', () => {
    const engine = engineAt(70, 'Zen');
    expect(engine.isInFlow).toBe(true);
    engine.applyTelemetryPenalty(-9.5, 'a');
    expect(engine.exact).toBeCloseTo(60.5, 9);
    expect(engine.isInFlow).toBe(true);
    engine.applyTelemetryPenalty(-0.6, 'b');
    expect(engine.isInFlow).toBe(false);
    expect(events).toEqual(['lost:false']);
    expect(logger.has('[BandwidthEngine] Exited flow state')).toBe(true);
  });

  it('reports flow achieved after 12 minutes, once per flow period', () => {
    const engine = engineAt(90, 'Flow');
    run(engine, 719);
    expect(events).toEqual([]);
    run(engine, 1);
    expect(events).toEqual(['achieved']);
    expect(engine.flowDurationMinutes).toBe(12);
    run(engine, 600);
    expect(events).toEqual(['achieved']);
    engine.applyTelemetryPenalty(-40, 'x');
    expect(events).toEqual(['achieved', 'lost:false']);
    engine.applyTelemetryBonus(40, 'y');
    run(engine, 20);
    expect(engine.isInFlow).toBe(true);
    run(engine, 12 * 60);
    expect(events).toEqual(['achieved', 'lost:false', 'achieved']);
  });

  it('does not enter flow while the trend is falling', () => {
    const engine = engineAt(80, 'Flow');
    run(engine, 20);
    engine.applyTelemetryPenalty(-30, 'x');
    run(engine, 5);
    expect(engine.trend).toBe('falling');
    engine.applyTelemetryBonus(25, 'y');
    expect(engine.exact).toBeGreaterThan(70);
    expect(engine.isInFlow).toBe(false);
    run(engine, 15);
    expect(engine.isInFlow).toBe(true);
  });

  it('keeps the bandwidth within 0 and 100 and ignores wrong-signed points', () => {
    const engine = engineAt(10, 'Flow');
    engine.applyTelemetryPenalty(-50, 'x');
    expect(engine.exact).toBe(0);
    expect(engine.contextSwitches).toBe(1);
    engine.applyTelemetryPenalty(5, 'ignored');
    engine.applyTelemetryBonus(-5, 'ignored');
    engine.applyTelemetryPenalty(Number.NaN, 'ignored');
    expect(engine.contextSwitches).toBe(1);
    engine.applyTelemetryBonus(150, 'x');
    expect(engine.exact).toBe(100);
    engine.restoreBandwidth(140);
    expect(engine.exact).toBe(100);
    engine.restoreBandwidth(-3);
    expect(engine.exact).toBe(0);
    engine.applyResetBonus(3);
    expect(engine.exact).toBe(6);
    expect(logger.has('[BandwidthEngine] Reset bonus applied: +6 points')).toBe(true);
  });

  it('does not tick while paused', () => {
    const engine = engineAt(65, 'Legend');
    engine.setInputs({ isPaused: true });
    run(engine, 100);
    expect(engine.exact).toBe(65);
  });
});
