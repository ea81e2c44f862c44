import { afterEach, describe, expect, it, vi } from 'vitest';
import { calibrationChart, flowChart, focusChart, hoursChart, isEmptyChart, victoryChart } from './chart_specs';
import { fixedOffset, historyView } from './history_rules';
import { historyInput } from './history_source';
import { markOpen } from './history_timing';
import { warmPanel, warmupSnapshot } from './panel_warmup';

// jsdom has no canvas: the stand-in draws when told to, as the real chart does after its
// first drawing, or never (a page that cannot draw).
const chart = vi.hoisted(() => ({ draws: true }));
vi.mock('./UPlotChart', async () => {
  const { useLayoutEffect } = await import('react');
  return {
    UPlotChart: ({ onDrawn }: { onDrawn?: () => void }) => {
      useLayoutEffect(() => {
        if (chart.draws) onDrawn?.();
      }, [onDrawn]);
      return <canvas />;
    },
  };
});

afterEach(() => {
  chart.draws = true;
  vi.useRealTimers();
  performance.clearMarks();
  performance.clearMeasures();
});

describe('warmupSnapshot', () => {
  // Its sessions must land in the last twelve weeks wherever the user lives and whatever the
  // day, or the warm-up would draw an empty overview and leave the charts cold.
  it.each([
    ['a Wednesday, UTC', '2025-03-12T10:00:00Z', 0],
    ['just after midnight, far east', '2025-01-01T00:30:00Z', 14 * 60],
    ['before the workday starts, far west', '2025-06-02T03:00:00Z', -11 * 60],
  ])('fills every part of the overview (%s)', (_, now, offset) => {
    const nowMs = Date.parse(now);
    const toLocal = fixedOffset(offset);
    const view = historyView(historyInput(warmupSnapshot(nowMs, toLocal)), nowMs, toLocal);
    const specs = [focusChart(view.weeks), victoryChart(view.weeks), flowChart(view.weeks), calibrationChart(view.weeks), hoursChart(view.hours)];
    expect(specs.filter(isEmptyChart).map((s) => s.title)).toEqual([]);
    expect(view.categories.length).toBeGreaterThan(0);
    expect(view.apps.length).toBeGreaterThan(0);
    expect(view.sites.length).toBeGreaterThan(0);
    expect(view.heatmap.flat().some((cell) => (cell.level ?? 0) > 0)).toBe(true);
    expect(view.weeks.some((w) => w.finalBandwidthSessions > 0)).toBe(true);
  });
});

describe('warmPanel', () => {
  it('draws the panel off screen, then removes it and leaves no timings', async () => {
    const before = document.body.childElementCount;
    let host: HTMLElement | null = null;
    const observer = new MutationObserver(() => {
      host ??= document.body.querySelector('section[aria-label="History"]')?.parentElement ?? null;
    });
    observer.observe(document.body, { childList: true, subtree: true });
    await expect(warmPanel(document, Date.parse('2025-03-12T10:00:00Z'))).resolves.toBe(true);
    observer.disconnect();
    // It was drawn, outside the window and hidden from assistive technology.
    const drawnIn = host as HTMLElement | null;
    expect(drawnIn?.getAttribute('aria-hidden')).toBe('true');
    expect(drawnIn?.style.left).toBe('-10000px');
    // And it is gone, with nothing in the timeline that a real open would be mistaken for.
    expect(document.body.childElementCount).toBe(before);
    expect(document.body.querySelector('section[aria-label="History"]')).toBeNull();
    expect(performance.getEntriesByType('mark')).toHaveLength(0);
    expect(performance.getEntriesByType('measure')).toHaveLength(0);
  });

  it('gives up after its timeout on a page that cannot draw, and still cleans up', async () => {
    vi.useFakeTimers();
    chart.draws = false;
    const before = document.body.childElementCount;
    const warming = warmPanel(document, Date.parse('2025-03-12T10:00:00Z'), 1000);
    await vi.advanceTimersByTimeAsync(999);
    expect(document.body.childElementCount).toBe(before + 1);
    await vi.advanceTimersByTimeAsync(1);
    await expect(warming).resolves.toBe(false);
    expect(document.body.childElementCount).toBe(before);
    // The timeline is the page's again.
    vi.useRealTimers();
    markOpen();
    expect(performance.getEntriesByName('history:open')).toHaveLength(1);
  });

  it('gives the timeline back in the same turn when aborted, and cleans up', async () => {
    chart.draws = false;
    const before = document.body.childElementCount;
    const abort = new AbortController();
    const warming = warmPanel(document, Date.parse('2025-03-12T10:00:00Z'), 60_000, abort.signal);
    expect(document.body.childElementCount).toBe(before + 1);
    abort.abort();
    // A panel opened right after the abort is timed.
    markOpen();
    expect(performance.getEntriesByName('history:open')).toHaveLength(1);
    await expect(warming).resolves.toBe(false);
    expect(document.body.childElementCount).toBe(before);
  });

  it('draws nothing when aborted before it began', async () => {
    const abort = new AbortController();
    abort.abort();
    const before = document.body.childElementCount;
    await expect(warmPanel(document, Date.parse('2025-03-12T10:00:00Z'), 60_000, abort.signal)).resolves.toBe(false);
    expect(document.body.childElementCount).toBe(before);
  });
});
