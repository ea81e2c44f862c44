import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { barFrame } from '../../theme/tokens';
import {
  drawInnerGlow,
  forgetInnerGlowImages,
  INNER_GLOW_BLURS,
  makeInnerGlowImage,
  useInnerGlowImage,
  usedRadius,
  type GlowBox,
  type GlowCanvasFactory,
  type GlowContext,
} from './inner_glow';

const GLOW = 'rgba(16, 185, 129, 0.3)';
const BAR: GlowBox = { width: 318, height: 58, radius: 30 };

type Call = { op: string; args: number[]; state: { blur: number; offsetX: number; offsetY: number; colour: string } };

/** A 2D context that records each path operation and fill with the shadow state at the time. */
function recordingContext() {
  const calls: Call[] = [];
  const ctx = {
    fillStyle: '',
    shadowColor: '',
    shadowBlur: 0,
    shadowOffsetX: 0,
    shadowOffsetY: 0,
  } as GlowContext;
  const record = (op: string) => (...args: unknown[]) =>
    calls.push({
      op,
      args: args.filter((arg): arg is number => typeof arg === 'number'),
      state: { blur: ctx.shadowBlur, offsetX: ctx.shadowOffsetX, offsetY: ctx.shadowOffsetY, colour: ctx.shadowColor },
    });
  for (const op of ['scale', 'save', 'restore', 'beginPath', 'rect', 'roundRect', 'clip', 'fill'] as const) {
    (ctx as unknown as Record<string, unknown>)[op] = record(op);
  }
  return { ctx, calls };
}

afterEach(() => {
  forgetInnerGlowImages();
  vi.restoreAllMocks();
});

describe('inner glow image', () => {
  it('draws the shadows the theme gives the glow as a box-shadow', () => {
    expect(barFrame.innerGlow(GLOW)).toBe(INNER_GLOW_BLURS.map((blur) => `inset 0 0 ${blur}px ${GLOW}`).join(', '));
  });

  it.each([
    [{ width: 318, height: 58, radius: 30 }, 29],
    [{ width: 100, height: 100, radius: 10 }, 10],
    [{ width: 40, height: 100, radius: 30 }, 20],
    [{ width: 100, height: 100, radius: 0 }, 0],
  ])('uses the radius CSS draws for %j: %d', (box, radius) => {
    expect(usedRadius(box)).toBeCloseTo(radius, 9);
  });

  it.each([1, 2, 1.5])('at %d device pixels per CSS pixel casts each shadow onto the box alone', (scale) => {
    const { ctx, calls } = recordingContext();
    drawInnerGlow(ctx, BAR, GLOW, scale);
    expect(calls[0]).toMatchObject({ op: 'scale', args: [scale, scale] });
    const fills = calls.filter((call) => call.op === 'fill');
    expect(fills.map((fill) => fill.state.blur)).toEqual(INNER_GLOW_BLURS.map((blur) => blur * scale));
    for (const fill of fills) expect(fill.state).toMatchObject({ colour: GLOW, offsetY: 0 });

    // Each shadow's caster: a frame whose hole is the box, drawn left of the canvas; the
    // shadow's offset (device pixels) moves the hole exactly onto the box, and the clip
    // before it is the box itself.
    for (let i = 0; i < fills.length; i++) {
      const at = calls.indexOf(fills[i]);
      const [outer, hole] = calls.slice(0, at).filter((call) => call.op === 'rect' || call.op === 'roundRect').slice(-2);
      const clip = calls.slice(0, at).filter((call) => call.op === 'roundRect').at(-2);
      expect(clip?.args).toEqual([0, 0, BAR.width, BAR.height, 29]);
      const [x, y, width, height] = outer.args;
      expect(x + width).toBeLessThan(0);
      expect(hole.args.slice(1)).toEqual([0, BAR.width, BAR.height, 29]);
      expect(hole.args[0] + fills[i].state.offsetX / scale).toBeCloseTo(0, 9);
      // The frame reaches past the blur on every side, so the shadow has no edge inside the box.
      const blur = INNER_GLOW_BLURS[i];
      expect(hole.args[0] - x).toBeGreaterThanOrEqual(blur);
      expect(x + width - (hole.args[0] + BAR.width)).toBeGreaterThanOrEqual(blur);
      expect(-y).toBeGreaterThanOrEqual(blur);
      expect(y + height - BAR.height).toBeGreaterThanOrEqual(blur);
    }
  });

  function fakeFactory(blob: Promise<Blob>, sizes: number[][] = []): GlowCanvasFactory {
    const make = (width: number, height: number) => {
      sizes.push([width, height]);
      return { width, height, getContext: () => recordingContext().ctx, convertToBlob: () => blob };
    };
    return Object.assign(make, { readAsDataUrl: async () => 'data:image/png;base64,AAAA' });
  }

  it('makes the canvas the size of the box in device pixels', async () => {
    const sizes: number[][] = [];
    await expect(makeInnerGlowImage(BAR, GLOW, 2, fakeFactory(Promise.resolve(new Blob()), sizes))).resolves.toBe(
      'data:image/png;base64,AAAA',
    );
    expect(sizes).toEqual([[636, 116]]);
  });

  it('has no image where the page has no canvas to draw it', async () => {
    await expect(makeInnerGlowImage(BAR, GLOW, 1, null)).resolves.toBeNull();
    const { result } = renderHook(() => useInnerGlowImage(BAR, GLOW, null));
    expect(result.current).toBeNull();
  });

  it('shows the image once it is made, and keeps drawing the shadow when making it fails', async () => {
    const good = fakeFactory(Promise.resolve(new Blob()));
    const { result } = renderHook(() => useInnerGlowImage(BAR, GLOW, good));
    expect(result.current).toBeNull();
    await act(async () => {});
    expect(result.current).toBe('url("data:image/png;base64,AAAA")');

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failing = fakeFactory(Promise.reject(new Error('no encoder')));
    const other = renderHook(() => useInnerGlowImage(BAR, 'rgba(56, 189, 248, 0.4)', failing));
    await act(async () => {});
    expect(other.result.current).toBeNull();
    expect(warn).toHaveBeenCalledOnce();
  });

  it('follows the glow colour: each colour its own image, made once', async () => {
    const sizes: number[][] = [];
    const factory = fakeFactory(Promise.resolve(new Blob()), sizes);
    const { result, rerender } = renderHook(({ glow }) => useInnerGlowImage(BAR, glow, factory), { initialProps: { glow: GLOW } });
    await act(async () => {});
    rerender({ glow: 'rgba(56, 189, 248, 0.4)' });
    // A new colour is not shown with the old colour's image meanwhile.
    expect(result.current).toBeNull();
    await act(async () => {});
    rerender({ glow: GLOW });
    await act(async () => {});
    expect(result.current).not.toBeNull();
    expect(sizes).toHaveLength(2);
  });
});
