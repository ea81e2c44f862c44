import { describe, expect, it } from 'vitest';
import type { ScreenState } from '../controller/controller_state';
import { announceFirstScreen } from './first_screen';

function fakePage(initial: ScreenState) {
  let screen = initial;
  const listeners = new Set<() => void>();
  const frames: Array<() => void> = [];
  const lines: string[] = [];
  return {
    lines,
    listeners,
    source: {
      screen: () => screen,
      subscribe: (listener: () => void) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
      frame: (callback: () => void) => void frames.push(callback),
      log: (line: string) => void lines.push(line),
    },
    show(next: ScreenState) {
      screen = next;
      for (const listener of [...listeners]) listener();
    },
    paint() {
      for (const callback of frames.splice(0)) callback();
    },
  };
}

describe('announceFirstScreen', () => {
  it('speaks once, two frames after the start-up pill gives way, naming the screen', () => {
    const page = fakePage('loading');
    announceFirstScreen(page.source);
    page.paint();
    expect(page.lines).toEqual([]);
    page.show('not-calibrated');
    page.paint();
    expect(page.lines).toEqual([]); // the first frame runs before the new screen's paint
    page.paint();
    expect(page.lines).toEqual(['[App] First screen drawn: not-calibrated']);
    page.show('idle');
    page.paint();
    page.paint();
    expect(page.lines).toHaveLength(1);
    expect(page.listeners.size).toBe(0);
  });

  it("names the first render's screen on the first frame, before the final screen", () => {
    const page = fakePage('idle');
    announceFirstScreen({ ...page.source, firstFrame: 'idle' });
    page.paint();
    expect(page.lines).toEqual(['[App] First frame drawn: idle']);
    page.paint();
    expect(page.lines).toEqual(['[App] First frame drawn: idle', '[App] First screen drawn: idle']);

    const loading = fakePage('loading');
    announceFirstScreen({ ...loading.source, firstFrame: 'loading' });
    loading.paint();
    expect(loading.lines).toEqual(['[App] First frame drawn: loading']);
  });

  it('speaks for a page that starts past the pill, and not at all once stopped', () => {
    const shown = fakePage('recovery');
    announceFirstScreen(shown.source);
    shown.paint();
    shown.paint();
    expect(shown.lines).toEqual(['[App] First screen drawn: recovery']);

    const stopped = fakePage('loading');
    const stop = announceFirstScreen(stopped.source);
    stopped.show('idle');
    stopped.paint();
    stop();
    stopped.paint();
    expect(stopped.lines).toEqual([]);
  });
});
