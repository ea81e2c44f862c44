import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, SharedClock, test } from '../../ui/e2e/bridge_fixture';
import { calibrate, CODE, MORNING, openPage, RESTED, setUpSession, STEAM, switchTo } from '../../ui/e2e/journeys';

// How many animation objects does the page take into its hands? WebKitGTK never frees an
// animation object once it has handed one to the page (Element.getAnimations,
// Document.getAnimations), and a kept animation keeps the element it animates. So every
// distinct object the page is handed is memory the web process keeps until the window closes.
// This counts them in Chromium against the test bridge (the same calls, the same objects):
// every getAnimations on the page is wrapped, and each object seen for the first time is
// counted, by where it was asked for and by the animation's name. It runs a Flow session
// through calibration and setup, then ANIMATION_OBJECTS_GATES delay gates, each answered with
// "Return to Work" and followed by the editor coming back, and reports what each gate added.
// The figures go to out/animation_objects/<time>.txt; nothing is asserted.
//
// Animations start on the page's own frames, which the page's fake clock does not drive, so
// each gate is given ANIMATION_OBJECTS_SETTLE_MS of real time to start and end its animations.

const GATES = Number(process.env.ANIMATION_OBJECTS_GATES ?? 6);
const SETTLE_MS = Number(process.env.ANIMATION_OBJECTS_SETTLE_MS ?? 1_500);
const OUT_DIR = join(fileURLToPath(new URL('../..', import.meta.url)), 'out', 'animation_objects');

interface Handed {
  distinct: number;
  calls: number;
  /** New objects by where they were asked for: the document, or an element by its class. */
  bySource: Record<string, number>;
  /** New objects by animation: `animation <name>` or `transition <property>`. */
  byName: Record<string, number>;
}

declare global {
  interface Window {
    __handedAnimations: Handed;
  }
}

function countHandedAnimations(): void {
  const seen = new WeakSet<object>();
  const handed: Handed = { distinct: 0, calls: 0, bySource: {}, byName: {} };
  window.__handedAnimations = handed;
  const wrap = (proto: { getAnimations(): Animation[] }, source: (self: unknown) => string) => {
    const original = proto.getAnimations;
    proto.getAnimations = function (this: unknown) {
      const list = original.call(this);
      handed.calls++;
      for (const animation of list) {
        if (seen.has(animation)) continue;
        seen.add(animation);
        handed.distinct++;
        const where = source(this);
        handed.bySource[where] = (handed.bySource[where] ?? 0) + 1;
        const name =
          'animationName' in animation
            ? `animation ${(animation as CSSAnimation).animationName}`
            : 'transitionProperty' in animation
              ? `transition ${(animation as CSSTransition).transitionProperty}`
              : 'script animation';
        handed.byName[name] = (handed.byName[name] ?? 0) + 1;
      }
      return list;
    };
  };
  wrap(Element.prototype, (self) => `element .${(self as Element).className || (self as Element).tagName.toLowerCase()}`);
  wrap(Document.prototype, () => 'document');
}

function added(after: Record<string, number>, before: Record<string, number>): string {
  const parts = Object.entries(after)
    .map(([key, count]) => [key, count - (before[key] ?? 0)] as const)
    .filter(([, count]) => count > 0)
    .map(([key, count]) => `${key} ×${count}`);
  return parts.length > 0 ? parts.join(', ') : '-';
}

test('animation objects the page is handed, through setup and per delay gate', async ({ page, bridge, screens }) => {
  await page.addInitScript(countHandedAnimations);
  const handed = () => page.evaluate(() => structuredClone(window.__handedAnimations));
  const clock = new SharedClock(page, bridge, MORNING);
  await openPage(page, bridge.pageUrl, clock);
  await expect(screens.dialog('Daily Calibration')).toBeVisible();
  await calibrate(screens, RESTED);
  await setUpSession(screens, clock, { intention: 'Count what the page keeps', mode: 'Flow', duration: 90, apps: ['Visual Studio Code'], domains: [] });
  await switchTo(screens, bridge, CODE);
  await page.waitForTimeout(SETTLE_MS);
  const setUp = await handed();
  const lines = [
    `calibration and setup: ${setUp.distinct} objects in ${setUp.calls} calls`,
    `  by source: ${added(setUp.bySource, {})}`,
    `  by animation: ${added(setUp.byName, {})}`,
  ];

  const gate = screens.dialog('Delay Gate');
  const perGate: number[] = [];
  let before = setUp;
  for (let n = 1; n <= GATES; n++) {
    await bridge.setFrontmost(STEAM);
    await expect(gate).toBeVisible({ timeout: 10_000 });
    await page.waitForTimeout(SETTLE_MS);
    // A second of the count, so that the gate's count and bar change once.
    await clock.advance(1_000);
    await page.waitForTimeout(SETTLE_MS / 3);
    await gate.getByRole('button', { name: 'Return to Work' }).click();
    await expect(gate).toBeHidden();
    await switchTo(screens, bridge, CODE);
    await page.waitForTimeout(SETTLE_MS);
    const after = await handed();
    perGate.push(after.distinct - before.distinct);
    lines.push(`gate ${n}: +${after.distinct - before.distinct} objects in ${after.calls - before.calls} calls; ${added(after.byName, before.byName)}`);
    before = after;
  }
  const sorted = [...perGate].sort((a, b) => a - b);
  lines.push(`per gate: min ${sorted[0]}, median ${sorted[Math.floor(sorted.length / 2)]}, max ${sorted.at(-1)} (${GATES} gates)`);

  const text = lines.join('\n');
  console.log(text);
  mkdirSync(OUT_DIR, { recursive: true });
  writeFileSync(join(OUT_DIR, `${new Date().toISOString().replace(/[:.]/g, '-')}.txt`), text + '\n');
});
