// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import type { EventHandler } from '../api/transport';
import { VISIBILITY_EVENT, watchSight } from './sight';

function shell() {
  const handlers = new Map<string, Set<EventHandler>>();
  return {
    listen(name: string, handler: EventHandler) {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name)!.add(handler);
      return () => handlers.get(name)!.delete(handler);
    },
    send(payload: unknown) {
      for (const handler of handlers.get(VISIBILITY_EVENT) ?? []) handler(payload);
    },
    listeners: () => handlers.get(VISIBILITY_EVENT)?.size ?? 0,
  };
}

describe('ambient motion while nobody can see the bar', () => {
  let stop: (() => void) | null = null;
  afterEach(() => stop?.());

  function start() {
    const source = shell();
    const lines: string[] = [];
    const root = document.documentElement;
    stop = watchSight(source, root, window, (line) => lines.push(line));
    return { source, lines, root };
  }

  it.each([
    [{ seen: false, reason: 'blanked' }, 'blanked'],
    [{ seen: false, reason: 'locked' }, 'locked'],
    [{ seen: false, reason: 'hidden' }, 'hidden'],
    [{ seen: false, reason: 'idle' }, 'idle'],
    // A reason the page does not know still pauses: nobody can see the bar.
    [{ seen: false, reason: 'elsewhere' }, 'hidden'],
  ])('pauses on %j and says why', (payload, reason) => {
    const { source, lines, root } = start();
    source.send(payload);
    expect(root.dataset.unseen).toBe(reason);
    expect(lines).toEqual([`[App] Ambient motion paused: ${reason}`]);
    source.send({ seen: true });
    expect(root.dataset.unseen).toBeUndefined();
    expect(lines.at(-1)).toBe('[App] Ambient motion resumed');
  });

  it('logs a change once, however often the shell repeats itself', () => {
    const { source, lines } = start();
    source.send({ seen: true });
    source.send({ seen: false, reason: 'idle' });
    source.send({ seen: false, reason: 'idle' });
    source.send({ seen: false, reason: 'blanked' });
    expect(lines).toEqual(['[App] Ambient motion paused: idle', '[App] Ambient motion paused: blanked']);
  });

  it('resumes on the first input on the page after idling, before the shell looks again', () => {
    const { source, root } = start();
    source.send({ seen: false, reason: 'idle' });
    window.dispatchEvent(new Event('pointermove'));
    expect(root.dataset.unseen).toBeUndefined();
  });

  it('stays paused under a lock screen or a hidden bar whatever input the page sees', () => {
    const { source, root } = start();
    for (const reason of ['locked', 'hidden']) {
      source.send({ seen: false, reason });
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
      expect(root.dataset.unseen).toBe(reason);
    }
  });

  it('lets go of the shell and the page when stopped', () => {
    const { source, root } = start();
    source.send({ seen: false, reason: 'idle' });
    stop!();
    stop = null;
    expect(root.dataset.unseen).toBeUndefined();
    expect(source.listeners()).toBe(0);
  });

  it('is what the style sheet pauses every animation for', () => {
    const css = readFileSync(join(process.cwd(), 'src/screens/layout.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
    const rule = css.match(/([^{}]*:root\[data-unseen\] \*[^{}]*)\{([^}]*)\}/);
    expect(rule).not.toBeNull();
    expect(rule![1]).toContain(':root[data-unseen] *::before');
    expect(rule![2]).toMatch(/animation-play-state:\s*paused\s*!important/);
  });
});
