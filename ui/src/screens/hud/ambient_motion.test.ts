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

interface Sheet {
  animations: AnimationUse[];
  /** Keyframe offsets (0 to 1, sorted, 0 and 1 always present) by @keyframes name. */
  keyframes: Map<string, number[]>;
  /** Selectors whose animation is switched off under prefers-reduced-motion. */
  stillUnderReducedMotion: Set<string>;
}

function readSheet(path: string): Sheet {
  const sheet: Sheet = { animations: [], keyframes: new Map(), stillUnderReducedMotion: new Set() };
  for (const { prelude, body } of blocks(readFileSync(new URL(path, import.meta.url), 'utf8'))) {
    if (prelude.startsWith('@keyframes')) {
      const offsets = new Set([0, 1]);
      for (const frame of blocks(body)) {
        for (const offset of frame.prelude.split(',').map((s) => s.trim())) {
          offsets.add(offset === 'from' ? 0 : offset === 'to' ? 1 : parseFloat(offset) / 100);
        }
      }
      sheet.keyframes.set(prelude.replace('@keyframes', '').trim(), [...offsets].sort((a, b) => a - b));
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

/**
 * Every moment at which an animation with these keyframes, this duration and these steps in
 * each keyframe interval changes its look, within one period, in milliseconds from its start.
 */
function stepBoundaries(offsets: number[], durationSeconds: number, steps: number): number[] {
  const out: number[] = [];
  for (let k = 1; k < offsets.length; k++) {
    const from = offsets[k - 1] * durationSeconds * 1000;
    const length = (offsets[k] - offsets[k - 1]) * durationSeconds * 1000;
    for (let s = 0; s < steps; s++) out.push(from + (length * s) / steps);
  }
  return out;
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
    const offsets = sheet.keyframes.get(use.name);
    expect(offsets, `@keyframes ${use.name}`).toBeDefined();
    const steps = stepCount(use.timing);
    expect(Number.isNaN(steps), `${use.timing} is not a steps() timing`).toBe(false);
    expect(offGrid([use.delaySeconds * 1000, use.durationSeconds * 1000])).toEqual([]);
    // Each keyframe interval gets the same steps() count, so every interval must last exactly
    // that many ticks: any other length puts the steps between the ticks.
    expect(offGrid(stepBoundaries(offsets!, use.durationSeconds, steps))).toEqual([]);
    for (let k = 1; k < offsets!.length; k++) {
      expect((offsets![k] - offsets![k - 1]) * use.durationSeconds * 1000).toBeCloseTo(steps * AMBIENT_STEP_MS, 6);
    }
  });

  it.each(endless.map((use) => [use.selector, use] as const))('%s stands still under reduced motion', (_selector, use) => {
    expect(sheets[SHEETS.indexOf(use.sheet)].stillUnderReducedMotion.has(use.selector)).toBe(true);
  });

  it('keeps every dot of the bar on the grid with the period, delay and steps it is given', () => {
    const twinkle = sheets[0].keyframes.get('hud-twinkle')!;
    for (const dot of particles()) {
      const boundaries = stepBoundaries(twinkle, dot.periodSeconds, dot.stepsPerHalf).map((t) => t + dot.delaySeconds * 1000);
      expect(offGrid(boundaries), `dot with period ${dot.periodSeconds}s`).toEqual([]);
      // One step per tick: a coarser step would skip ticks and look like a jump, a finer one
      // would fall between them.
      expect(boundaries.length).toBe(Math.round((dot.periodSeconds * 1000) / AMBIENT_STEP_MS));
    }
  });
});
