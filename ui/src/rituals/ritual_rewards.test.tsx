// The reset panel driving the real controller: the durations the panel reports become
// the controller's points, bandwidth and counters.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CALIBRATION, harness, type FakeApi, type Harness } from '../controller/testing/controller_harness';
import { ResetPanel } from './ResetPanel';

async function pausedSession(configure?: (api: FakeApi) => void): Promise<Harness> {
  const h = harness(configure);
  await h.controller.mount();
  await h.flush();
  h.controller.openPreSession();
  await h.controller.startSession({ mode: 'Flow', durationMinutes: 25, whitelistedApps: ['Code'], whitelistedDomains: [] });
  await h.flush();
  h.controller.pause();
  await h.flush();
  return h;
}

function renderPanel(h: Harness) {
  const c = h.controller;
  render(<ResetPanel onRitualStarted={(id) => c.ritualStarted(id)} onRitualFinished={(r) => c.ritualFinished(r)} onClose={() => c.closeReset()} />);
}

const seconds = (n: number) => act(() => vi.advanceTimersByTime(n * 1000));
const choose = (label: string) => fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${label}`) }));

describe('reset rituals through the controller', () => {
  beforeEach(() => vi.useFakeTimers({ now: new Date('2026-01-05T09:00:00Z') }));
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('a breath reset run to the end earns 4 points and resumes the session', async () => {
    const h = await pausedSession();
    h.controller.engine.applyTelemetryPenalty(-10, 'test');
    renderPanel(h);
    choose('Breath Reset');
    seconds(120);
    await h.flush();
    expect(h.controller.engine.exact).toBe(74);
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'session', panel: null });
    expect(h.controller.getSnapshot().stats).toMatchObject({ resetRitualsCompleted: 1, resetBonusPoints: 4 });
    expect(h.logger.lines).toContain('[Reset] Awarded 4 points for 2 minutes');
    expect(h.controller.sessionManager.interventionEvents.map((e) => e.type)).toEqual(['reset-panel-opened', 'reset-breath']);
    expect(h.controller.sessionManager.timelineBlocks.map((b) => b.state)).toEqual(['working', 'reset', 'working']);
  });

  it.each([
    { after: 45, gained: 1, line: '[Reset] Awarded 1 point for 45s', rituals: 1 },
    { after: 20, gained: 0, line: '[Reset] No points awarded - only 20s spent', rituals: 0 },
  ])('a walk skipped at $after s gains $gained', async ({ after, gained, line, rituals }) => {
    const h = await pausedSession();
    h.controller.engine.applyTelemetryPenalty(-10, 'test');
    renderPanel(h);
    choose('Walk Reset');
    seconds(after);
    fireEvent.click(screen.getByRole('button', { name: 'Skip & Resume' }));
    await h.flush();
    expect(h.controller.engine.exact).toBe(70 + gained);
    expect(h.logger.lines).toContain(line);
    expect(h.controller.getSnapshot().stats.resetRitualsCompleted).toBe(rituals);
    if (gained > 0) expect(h.logger.lines.some((l) => l.includes('walk (partial)'))).toBe(true);
  });

  it('a ritual at 99 stops at 100', async () => {
    const h = await pausedSession((api) => api.loadCalibration.mockResolvedValue({ ...CALIBRATION, calibrationScore: 99 }));
    expect(h.controller.engine.exact).toBe(99);
    renderPanel(h);
    choose('Breath Reset');
    seconds(120);
    await h.flush();
    expect(h.controller.engine.exact).toBe(100);
  });

  it('"Cancel" records nothing but the opening', async () => {
    const h = await pausedSession();
    renderPanel(h);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await h.flush();
    expect(h.controller.sessionManager.interventionEvents.map((e) => e.type)).toEqual(['reset-panel-opened']);
    expect(h.logger.has('[Reset] Ritual complete:')).toBe(false);
    expect(h.controller.getSnapshot()).toMatchObject({ screen: 'session', panel: null });
  });
});
