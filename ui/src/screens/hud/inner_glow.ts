// The bar's inner glow: two inset shadows of the mode's glow colour along the inside of its
// frame, faded by the bandwidth.
//
// The glow lies under the six twinkling dots, and WebKit without compositing repaints
// everything under a dot at each of its steps, about five times a second all day. Drawn as a
// box-shadow, each of those repaints blurred both shadows again for the few pixels of a dot:
// WebKit's MiniBrowser drawing the dots over the bar's layers cost about a third more with
// the two inset shadows than without them, and nothing else under the dots costs anything
// measurable. So the glow is blurred once, into an image of the layer's size, and the layer
// shows the image; a repaint under a dot then copies a few pixels of it. The blur is the same
// one: a canvas shadow and a box-shadow both blur by a Gaussian of half the blur radius.
//
// The image is made off the page's main path (OffscreenCanvas, its blob read as a data: URL,
// which the page's content policy allows for images); until it is ready, and wherever there
// is no OffscreenCanvas, the layer draws the box-shadow as before.

import { useEffect, useState } from 'react';

/**
 * The blur radii of the glow's inset shadows, in CSS pixels, all in the glow colour: those of
 * the theme's `barFrame.innerGlow`, the box-shadow the image stands for (and that is drawn
 * until the image is ready).
 */
export const INNER_GLOW_BLURS = [20, 40] as const;

/** What an image of the glow is drawn for: the layer's size and corner radius, in CSS px. */
export interface GlowBox {
  width: number;
  height: number;
  radius: number;
}

/** The part of a 2D context the drawing uses (a stand-in in tests). */
export interface GlowContext {
  scale(x: number, y: number): void;
  save(): void;
  restore(): void;
  beginPath(): void;
  rect(x: number, y: number, width: number, height: number): void;
  roundRect(x: number, y: number, width: number, height: number, radii: number): void;
  clip(): void;
  fill(rule: CanvasFillRule): void;
  fillStyle: string | CanvasGradient | CanvasPattern;
  shadowColor: string;
  shadowBlur: number;
  shadowOffsetX: number;
  shadowOffsetY: number;
}

/**
 * The corner radius CSS uses for a box of this size: corners that would overlap are scaled
 * down together (the bar's 30 px radius on its 58 px high inside is drawn as 29 px).
 */
export function usedRadius({ width, height, radius }: GlowBox): number {
  const fit = Math.min(1, width / (2 * radius), height / (2 * radius));
  return radius > 0 ? radius * fit : 0;
}

/**
 * Draws the inset shadows of `glow` for `box` into `ctx`, whose canvas is `scale` device
 * pixels per CSS pixel. Each shadow is cast, as an inset box-shadow is, by everything outside
 * the rounded box, inside it only: the caster (a wide frame with the box as its hole) is drawn
 * well left of the canvas and its shadow moved back onto the box, so only the shadow lands.
 * Shadow offsets and blur are in device pixels, untouched by the context's scale.
 */
export function drawInnerGlow(ctx: GlowContext, box: GlowBox, glow: string, scale: number): void {
  const radius = usedRadius(box);
  ctx.scale(scale, scale);
  for (const blur of INNER_GLOW_BLURS) {
    const margin = 2 * blur;
    const away = box.width + 2 * margin;
    ctx.save();
    ctx.beginPath();
    ctx.roundRect(0, 0, box.width, box.height, radius);
    ctx.clip();
    ctx.beginPath();
    ctx.rect(-away - margin, -margin, box.width + 2 * margin, box.height + 2 * margin);
    ctx.roundRect(-away, 0, box.width, box.height, radius);
    ctx.fillStyle = '#000';
    ctx.shadowColor = glow;
    ctx.shadowBlur = blur * scale;
    ctx.shadowOffsetX = away * scale;
    ctx.shadowOffsetY = 0;
    ctx.fill('evenodd');
    ctx.restore();
  }
}

/** What making an image needs of the engine (a stand-in in tests). */
export interface GlowCanvasFactory {
  (width: number, height: number): { width: number; height: number; getContext(kind: '2d'): GlowContext | null; convertToBlob(): Promise<Blob> } | null;
  readAsDataUrl(blob: Blob): Promise<string>;
}

function offscreenFactory(): GlowCanvasFactory | null {
  if (typeof OffscreenCanvas !== 'function' || typeof FileReader !== 'function') return null;
  const make = ((width: number, height: number) =>
    new OffscreenCanvas(width, height) as unknown as ReturnType<GlowCanvasFactory>) as GlowCanvasFactory;
  make.readAsDataUrl = (blob) =>
    new Promise<string>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('no data URL')));
      reader.onerror = () => reject(reader.error ?? new Error('read failed'));
      reader.readAsDataURL(blob);
    });
  return make;
}

let engineFactory: GlowCanvasFactory | null | undefined;

/** The engine's OffscreenCanvas, or null where the page has none (jsdom among them). */
export function engineGlowCanvas(): GlowCanvasFactory | null {
  if (engineFactory === undefined) engineFactory = offscreenFactory();
  return engineFactory;
}

/** A PNG data: URL of the glow for `box`, or null where it cannot be drawn. */
export async function makeInnerGlowImage(
  box: GlowBox,
  glow: string,
  scale: number,
  factory: GlowCanvasFactory | null = engineGlowCanvas(),
): Promise<string | null> {
  if (!factory || !(scale > 0)) return null;
  const canvas = factory(Math.round(box.width * scale), Math.round(box.height * scale));
  const ctx = canvas?.getContext('2d');
  if (!canvas || !ctx) return null;
  drawInnerGlow(ctx, box, glow, scale);
  const blob = await canvas.convertToBlob();
  // The canvas's pixels are not needed once encoded: let them go now rather than at the next
  // collection of a page that allocates little.
  canvas.width = 0;
  canvas.height = 0;
  return factory.readAsDataUrl(blob);
}

// One image per colour, size and pixel density for the page's life: the bar has a handful of
// glow colours, and each image is a few kilobytes.
const images = new Map<string, Promise<string | null>>();

function keyOf(box: GlowBox, glow: string, scale: number): string {
  return `${glow}|${box.width}x${box.height}r${box.radius}@${scale}`;
}

/** Forgets the images made so far (tests only). */
export function forgetInnerGlowImages(): void {
  images.clear();
}

/**
 * The image of the glow for `box`, once it has been made (null until then and where it
 * cannot be): a CSS url() for the layer's background.
 */
export function useInnerGlowImage(
  box: GlowBox,
  glow: string,
  factory: GlowCanvasFactory | null = engineGlowCanvas(),
): string | null {
  const scale = typeof window !== 'undefined' && window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
  const key = keyOf(box, glow, scale);
  const [ready, setReady] = useState<{ key: string; url: string | null } | null>(null);
  useEffect(() => {
    if (!factory) return undefined;
    let current = true;
    let made = images.get(key);
    if (!made) {
      made = makeInnerGlowImage(box, glow, scale, factory).catch((error: unknown) => {
        console.warn('[HUD] Inner glow drawn as a box-shadow: its image failed:', error);
        return null;
      });
      images.set(key, made);
    }
    void made.then((url) => {
      if (current) setReady({ key, url });
    });
    return () => {
      current = false;
    };
    // The box is read through its key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, factory]);
  return ready && ready.key === key && ready.url ? `url("${ready.url}")` : null;
}
