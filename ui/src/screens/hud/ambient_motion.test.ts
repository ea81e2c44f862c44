// The endless animations of the style sheets, read as the browser reads them: each must change
// only on the ticks of the shared grid (whole ticks per keyframe interval, one step per tick),
// so that WebKit schedules a frame only on those ticks, and each must stop under reduced motion.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { AMBIENT_STEP_MS } from './ambient_grid';
import { particles } from './hud_rules';

const SHEETS = [
  './hud.css',
  '../common/common.css',
  '../../rituals/rituals.css',
  '../../badges/badges.css',
  '../interventions/interventions.css',
  '../setup/setup.css',
  '../../permissions/permissions.css',
];

interface Block {
  prelude: string;
  body: string;
}

/** The top-level `prelude { body }` blocks of a piece of CSS (comments removed). */
function blocks(css: string): Block[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const found: Block[] = [];
  let depth = 0;
  let preludeStart = 0;
  let bodyStart = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '{') {
      if (depth === 0) bodyStart = i + 1;
      depth++;
    } else if (text[i] === '}') {
      depth--;
      if (depth === 0) {
        found.push({ prelude: text.slice(preludeStart, bodyStart - 1).trim(), body: text.slice(bodyStart, i) });
        preludeStart = i + 1;
      }
    } else if (text[i] === ';' && depth === 0) {
      preludeStart = i + 1;
    }
  }
  return found;
}

function declarations(body: string): Map<string, string> {
  const map = new Map<string, string>();
  for (const part of body.split(';')) {
    const colon = part.indexOf(':');
    if (colon > 0) map.set(part.slice(0, colon).trim(), part.slice(colon + 1).trim());
  }
  return map;
}

/** Splits on whitespace outside parentheses: `a 2s steps(2, end)` → a, 2s, steps(2, end). */
function words(value: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let word = '';
  for (const c of value) {
    if (c === '(') depth++;
    if (c === ')') depth--;
    if (/\s/.test(c) && depth === 0) {
      if (word) out.push(word);
      word = '';
    } else word += c;
  }
  if (word) out.push(word);
  return out;
}

function seconds(word: string): number {
  return word.endsWith('ms') ? parseFloat(word) / 1000 : parseFloat(word);
}

interface AnimationUse {
  sheet: string;
  selector: string;
  name: string;
  durationSeconds: number;
  delaySeconds: number;
  timing: string;
  endless: boolean;
}

const KEYWORDS = new Set(['both', 'forwards', 'backwards', 'none', 'normal', 'reverse', 'alternate', 'alternate-reverse', 'running', 'paused']);

function parseAnimation(value: string): Omit<AnimationUse, 'sheet' | 'selector'> {
  let name = '';
  const times: number[] = [];
  let timing = 'ease';
  let endless = false;
  for (const word of words(value)) {
    if (/^-?[\d.]+m?s$/.test(word)) times.push(seconds(word));
    else if (word === 'infinite') endless = true;
    else if (/^[\d.]+$/.test(word)) endless = false;
    else if (/^(steps|cubic-bezier|linear)\(|^(ease|ease-in|ease-out|ease-in-out|linear|step-start|step-end)$/.test(word)) timing = word;
    else if (!KEYWORDS.has(word)) name = word;
  }
  return { name, durationSeconds: times[0] ?? 0, delaySeconds: times[1] ?? 0, timing, endless };
}

/** A keyframe's offset (0 to 1) and the timing function it sets for the interval it starts. */
interface Frame {
  offset: number;
  timing?: string;
}

interface Sheet {
  animations: AnimationUse[];
  /** Keyframes (sorted, 0 and 1 always present) by @keyframes name. */
  keyframes: Map<string, Frame[]>;
  /** Selectors whose animation is switched off under prefers-reduced-motion. */
  stillUnderReducedMotion: Set<string>;
}

function readSheet(path: string): Sheet {
  const sheet: Sheet = { animations: [], keyframes: new Map(), stillUnderReducedMotion: new Set() };
  for (const { prelude, body } of blocks(readFileSync(new URL(path, import.meta.url), 'utf8'))) {
    if (prelude.startsWith('@keyframes')) {
      const frames = new Map<number, Frame>([
        [0, { offset: 0 }],
        [1, { offset: 1 }],
      ]);
      for (const frame of blocks(body)) {
        const timing = declarations(frame.body).get('animation-timing-function');
        for (const word of frame.prelude.split(',').map((s) => s.trim())) {
          const offset = word === 'from' ? 0 : word === 'to' ? 1 : parseFloat(word) / 100;
          frames.set(offset, { offset, timing: timing ?? frames.get(offset)?.timing });
        }
      }
      sheet.keyframes.set(
        prelude.replace('@keyframes', '').trim(),
        [...frames.values()].sort((a, b) => a.offset - b.offset),
      );
    } else if (prelude.startsWith('@media') && prelude.includes('prefers-reduced-motion: reduce')) {
      for (const rule of blocks(body)) {
        if (declarations(rule.body).get('animation') === 'none') {
          for (const selector of rule.prelude.split(',')) sheet.stillUnderReducedMotion.add(selector.trim());
        }
      }
    } else if (!prelude.startsWith('@')) {
      const decls = declarations(body);
      const shorthand = decls.get('animation');
      if (!shorthand) continue;
      for (const selector of prelude.split(',')) sheet.animations.push({ sheet: path, selector: selector.trim(), ...parseAnimation(shorthand) });
    }
  }
  return sheet;
}

/** The number of steps of a steps() timing function; NaN for any other. */
function stepCount(timing: string): number {
  const match = /^steps\(\s*(\d+)\s*(?:,\s*([a-z-]+)\s*)?\)$/.exec(timing);
  if (!match) return NaN;
  const count = Number(match[1]);
  // jump-none draws both ends, so it needs two steps at least.
  return match[2] === 'jump-none' && count < 2 ? NaN : count;
}

interface Interval {
  fromMs: number;
  lengthMs: number;
  /** The steps() count of the interval's timing function; NaN when it is not steps(). */
  steps: number;
  timing: string;
}

/**
 * The keyframe intervals of one period, in milliseconds from its start, each with the timing
 * function that draws it: the one its opening keyframe sets, else the animation's own.
 */
function intervals(frames: Frame[], durationSeconds: number, timing: string): Interval[] {
  const out: Interval[] = [];
  for (let k = 1; k < frames.length; k++) {
    const own = frames[k - 1].timing ?? timing;
    out.push({
      fromMs: frames[k - 1].offset * durationSeconds * 1000,
      lengthMs: (frames[k].offset - frames[k - 1].offset) * durationSeconds * 1000,
      steps: stepCount(own),
      timing: own,
    });
  }
  return out;
}

/** Every moment within one period at which the animation may change its look. */
function stepBoundaries(parts: Interval[]): number[] {
  return parts.flatMap(({ fromMs, lengthMs, steps }) => Array.from({ length: steps }, (_, s) => fromMs + (lengthMs * s) / steps));
}

/** What is wrong with one period of an animation on the grid, as readable lines (none: fine). */
function gridFaults(parts: Interval[]): string[] {
  const faults: string[] = [];
  for (const part of parts) {
    if (Number.isNaN(part.steps)) faults.push(`${part.timing} at ${part.fromMs} ms is not a steps() timing`);
    // Every interval lasts exactly as many ticks as it has steps: any other length puts the
    // steps between the ticks, and a coarser step would skip ticks.
    else if (Math.abs(part.lengthMs - part.steps * AMBIENT_STEP_MS) > 1e-6) {
      faults.push(`${part.lengthMs} ms from ${part.fromMs} ms drawn in ${part.steps} steps`);
    }
  }
  for (const t of offGrid(stepBoundaries(parts))) faults.push(`a step at ${t} ms`);
  return faults;
}

function offGrid(times: number[]): number[] {
  return times.filter((t) => Math.abs(t / AMBIENT_STEP_MS - Math.round(t / AMBIENT_STEP_MS)) > 1e-6);
}

const sheets = SHEETS.map(readSheet);
const endless = sheets.flatMap((sheet) => sheet.animations.filter((use) => use.endless));

describe('endless animations of the style sheets', () => {
  it('are found in every sheet that has them', () => {
    // The parser reads what the sheets declare: a sheet that lost its endless animation to a
    // typo in the shorthand would pass everything below without being looked at.
    expect(endless.map((use) => use.selector).sort()).toEqual(
      [
        '.hud-twinkle',
        '.hud-pulse',
        '.ambient-beat',
        '.ring-pulse-out',
        '.ring-glow',
        '.qv-celebration-dot',
        '.qv-celebration-dot-warm',
        '.qv-celebration-halo',
        '.qv-badge-halo',
        '.intv-flame',
        '.setup-emblem',
        '.qv-permission-spinner',
      ].sort(),
    );
  });

  it.each(endless.map((use) => [use.selector, use] as const))('%s changes only on the ticks of the shared grid', (_selector, use) => {
    const sheet = sheets[SHEETS.indexOf(use.sheet)];
    const frames = sheet.keyframes.get(use.name);
    expect(frames, `@keyframes ${use.name}`).toBeDefined();
    expect(offGrid([use.delaySeconds * 1000, use.durationSeconds * 1000])).toEqual([]);
    expect(gridFaults(intervals(frames!, use.durationSeconds, use.timing))).toEqual([]);
  });

  it.each(endless.map((use) => [use.selector, use] as const))('%s stands still under reduced motion', (_selector, use) => {
    expect(sheets[SHEETS.indexOf(use.sheet)].stillUnderReducedMotion.has(use.selector)).toBe(true);
  });

  it('keeps every dot of the bar on the grid with the keyframes, period and delay it is given', () => {
    const twinkle = endless.find((use) => use.selector === '.hud-twinkle')!;
    for (const dot of particles()) {
      const frames = sheets[0].keyframes.get(dot.keyframes);
      expect(frames, `@keyframes ${dot.keyframes}`).toBeDefined();
      const parts = intervals(frames!, dot.periodSeconds, twinkle.timing);
      expect(gridFaults(parts.map((part) => ({ ...part, fromMs: part.fromMs + dot.delaySeconds * 1000 }))), `dot with period ${dot.periodSeconds}s`).toEqual([]);
      // The rise and the fall the dot was given, in that order: the peak falls on a tick.
      expect(parts.map((part) => Math.round(part.lengthMs / AMBIENT_STEP_MS))).toEqual([dot.riseTicks, dot.fallTicks]);
    }
  });

  it('catches an animation whose steps fall between the ticks', () => {
    // The checks above pass only if gridFaults finds these: a keyframe interval of 1.5 ticks,
    // one of the right length drawn in half as many steps, and a timing that is not steps().
    const tick = AMBIENT_STEP_MS / 1000;
    const frames: Frame[] = [{ offset: 0 }, { offset: 0.5 }, { offset: 1 }];
    expect(gridFaults(intervals(frames, 3 * tick, 'steps(1)'))).not.toEqual([]);
    expect(gridFaults(intervals(frames, 4 * tick, 'steps(1)'))).not.toEqual([]);
    expect(gridFaults(intervals(frames, 4 * tick, 'steps(2)'))).toEqual([]);
    expect(gridFaults(intervals([{ offset: 0, timing: 'steps(2)' }, { offset: 0.5, timing: 'ease' }, { offset: 1 }], 4 * tick, 'steps(2)'))).not.toEqual([]);
  });
});
