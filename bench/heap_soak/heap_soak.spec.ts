import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, type Screens, SharedClock, test, type FrontApp, type TestBridgeProcess } from '../../ui/e2e/bridge_fixture';
import { calibrate, CODE, MORNING, openPage, RESTED, setUpSession, STEAM } from '../../ui/e2e/journeys';
import { diffCounts, fitPerThousand, formatSamples, PAGE_KINDS, parseSnapshotCounts, type HeapSample } from './heap_figures';

// Does the page keep memory over a long session? The page runs in Chromium against the
// test bridge, its clock and the core's moved on together as the browser journeys do,
// while the editor and a game take turns in front, one switch per SWITCH_MS of page time
// (five seconds, as in the desktop soak). Session after session of the longest length the
// wizard offers (or HEAP_SOAK_SESSION_MINUTES: short sessions put many session ends and
// starts into one run) follow each other until HEAP_SOAK_SWITCHES switches have happened;
// in Flow every delay gate is answered with "Return to Work". Every
// HEAP_SOAK_EVERY switches the page's garbage is collected through the DevTools protocol and
// the live JavaScript heap and DOM counters are read; two heap snapshots, after the first
// session's warm-up and at the end, are compared by constructor. Figures go to
// out/heap_soak/<time>-<mode>.csv and .txt; nothing about them is asserted.
//
// HEAP_SOAK_DRIVER says how a switch reaches the page:
//   replay (the default)  the telemetry events the core sent for the first switches
//                         (captured from its event stream) are sent again through the
//                         bridge's event sink with fresh ids and times; as fast as the
//                         page takes them.
//   probe                 the bridge's scripted probe reports the app in front and the
//                         core's own monitor loop notices it; one switch per poll of the
//                         core (two seconds of real time), so about 1800 an hour.

const SWITCHES = Number(process.env.HEAP_SOAK_SWITCHES ?? 4320);
const EVERY = Number(process.env.HEAP_SOAK_EVERY ?? 120);
const DRIVER = process.env.HEAP_SOAK_DRIVER ?? 'replay';
const MODES = (process.env.HEAP_SOAK_MODES ?? 'zen,flow').split(',').filter(Boolean);
if (DRIVER !== 'replay' && DRIVER !== 'probe') throw new Error(`HEAP_SOAK_DRIVER is replay or probe, not ${DRIVER}`);
const SWITCH_MS = 5_000;
/** The longest session the wizard offers, unless told (a multiple of 5 from 5 to 90). */
const SESSION_MINUTES = Number(process.env.HEAP_SOAK_SESSION_MINUTES ?? 90);
/** Samples from this switch on make the fitted slope: the first session's start-up is warm-up. */
const WARM_SWITCHES = Number(process.env.HEAP_SOAK_WARM ?? 240);

const OUT_DIR = join(fileURLToPath(new URL('../..', import.meta.url)), 'out', 'heap_soak');

type Page = Parameters<typeof openPage>[0];
type Cdp = Awaited<ReturnType<ReturnType<Page['context']>['newCDPSession']>>;

interface CapturedEvent {
  name: string;
  payload: Record<string, unknown>;
}

/** Reads the core's event stream as the page does, keeping every telemetry event. */
function captureEvents(bridge: TestBridgeProcess): { events: CapturedEvent[]; stop(): void } {
  const events: CapturedEvent[] = [];
  const abort = new AbortController();
  void (async () => {
    const response = await fetch(`${bridge.origin}/events?token=${encodeURIComponent(bridge.token)}`, { signal: abort.signal });
    const decoder = new TextDecoder();
    let buffer = '';
    for await (const chunk of response.body as unknown as AsyncIterable<Uint8Array>) {
      buffer += decoder.decode(chunk, { stream: true });
      let end: number;
      while ((end = buffer.indexOf('\n\n')) >= 0) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        const name = /^event: (.*)$/m.exec(block)?.[1];
        const data = /^data: (.*)$/m.exec(block)?.[1];
        if (name?.startsWith('telemetry:') && data) events.push({ name, payload: JSON.parse(data) as Record<string, unknown> });
      }
    }
  })().catch((error: unknown) => {
    if (!abort.signal.aborted) throw error;
  });
  return { events, stop: () => abort.abort() };
}

async function measure(cdp: Cdp, page: Page): Promise<Omit<HeapSample, 'switches' | 'session' | 'pageMinutes' | 'wallS'>> {
  // The console keeps what the page logged for DevTools; that is the inspector's memory, not the page's.
  await cdp.send('Runtime.discardConsoleEntries');
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = await cdp.send('Runtime.getHeapUsage');
  const dom = await cdp.send('Memory.getDOMCounters');
  const documentNodes = await page.evaluate(() => document.getElementsByTagName('*').length);
  return {
    heapUsedKb: heap.usedSize / 1024,
    heapTotalKb: heap.totalSize / 1024,
    domNodes: dom.nodes,
    documents: dom.documents,
    jsEventListeners: dom.jsEventListeners,
    documentElements: documentNodes,
  };
}

async function snapshotCounts(cdp: Cdp): Promise<Map<string, { count: number; size: number }>> {
  const chunks: string[] = [];
  const onChunk = (event: { chunk: string }) => chunks.push(event.chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', onChunk);
  await cdp.send('Runtime.discardConsoleEntries');
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  cdp.off('HeapProfiler.addHeapSnapshotChunk', onChunk);
  return parseSnapshotCounts(JSON.parse(chunks.join('')));
}

/**
 * The session's end as a person who did what they meant to: completed, badges dismissed,
 * summary skipped. The toasts come and go on the page's timers, so its clock moves on
 * while nothing is there to answer.
 */
async function finishSession(screens: Screens, clock: SharedClock): Promise<void> {
  const { page } = screens;
  const end = screens.dialog('End Session');
  await expect(end).toBeVisible();
  await end.getByRole('radio', { name: 'I completed what I intended' }).check();
  await end.getByRole('button', { name: 'Continue' }).click();
  const toast = page.getByRole('status', { name: 'Badge Unlocked' });
  const summary = page.getByRole('region', { name: 'The Game Tape' });
  await expect
    .poll(async () => {
      if (await toast.isVisible()) await toast.getByRole('button', { name: 'Dismiss' }).click();
      else if (!(await summary.isVisible())) await clock.advance(500);
      return summary.isVisible();
    }, { timeout: 30_000 })
    .toBe(true);
  await summary.getByRole('button', { name: 'Skip' }).click();
  await expect(screens.bar).toContainText('Ready to Work');
}

for (const mode of MODES) {
  if (mode !== 'zen' && mode !== 'flow') throw new Error(`HEAP_SOAK_MODES lists zen and flow, not ${mode}`);
  const Mode = mode === 'zen' ? 'Zen' : 'Flow';

  test(`page heap over ${SWITCHES} app switches in ${Mode} sessions (${DRIVER})`, async ({ page, bridge, screens }) => {
    test.setTimeout(0);
    mkdirSync(OUT_DIR, { recursive: true });
    const stamp = `${new Date().toISOString().replace(/[:.]/g, '-')}-${mode}-${DRIVER}`;
    const started = Date.now();
    const cdp = await page.context().newCDPSession(page);
    const clock = new SharedClock(page, bridge, MORNING);
    await page.addInitScript(() => {
      const counts: Record<string, number> = {};
      (window as unknown as { __soakSwitches: Record<string, number> }).__soakSwitches = counts;
      const log = console.log.bind(console);
      console.log = (...args: unknown[]) => {
        const name = typeof args[0] === 'string' ? /^\[Telemetry\] 📱 App switch: (.*?) \|/.exec(args[0])?.[1] : undefined;
        if (name !== undefined) counts[name] = (counts[name] ?? 0) + 1;
        log(...args);
      };
    });
    await openPage(page, bridge.pageUrl, clock);
    await calibrate(screens, RESTED);
    const capture = captureEvents(bridge);

    let session = 0;
    let inSession = 0;
    const startSession = async () => {
      await setUpSession(screens, clock, {
        intention: 'Keep the page small',
        mode: Mode,
        duration: SESSION_MINUTES,
        apps: ['Visual Studio Code'],
        domains: [],
      });
      session++;
      inSession = 0;
    };

    // One switch as the core reports it; resolves once the page has acted on it, which
    // its own console line says. The lines are counted in the page: Playwright keeps a
    // handle for every console message it reports until the page closes, and tens of
    // thousands of them slow the runner to a crawl (the runner's memory, not the page's).
    let templates: Map<string, CapturedEvent[]> | null = null;
    const switchCount = (app: FrontApp) =>
      page.evaluate((name) => (window as unknown as { __soakSwitches?: Record<string, number> }).__soakSwitches?.[name] ?? 0, app.appName);
    const sendSwitch = async (app: FrontApp) => {
      const seen = await switchCount(app);
      if (templates === null) {
        await bridge.setFrontmost(app);
      } else {
        for (const event of templates.get(app.appName)!) {
          await bridge.emit(event.name, { ...event.payload, id: crypto.randomUUID(), timestamp: clock.now });
        }
      }
      await expect.poll(() => switchCount(app), { timeout: 10_000, intervals: [2, 5, 10, 20, 50] }).toBeGreaterThan(seen);
    };
    const gate = screens.dialog('Delay Gate');
    let gatesAnswered = 0;
    const oneSwitch = async (index: number) => {
      const app = index % 2 === 0 ? STEAM : CODE;
      await sendSwitch(app);
      if (app === STEAM && mode === 'flow') {
        await expect(gate).toBeVisible();
        await gate.getByRole('button', { name: 'Return to Work' }).click();
        await expect(gate).toBeHidden();
        gatesAnswered++;
      }
      await clock.advance(SWITCH_MS);
    };

    await startSession();
    // From here on the runner does not listen to the console (see switchCount).
    page.removeAllListeners('console');
    // The first two switches go through the probe; what the core sent for them is replayed from then on.
    await oneSwitch(0);
    await oneSwitch(1);
    await expect.poll(() => capture.events.filter((e) => e.name === 'telemetry:app-switch').length).toBe(2);
    capture.stop();
    if (DRIVER === 'replay') {
      templates = new Map();
      let current: CapturedEvent[] = [];
      for (const event of capture.events) {
        if (event.name === 'telemetry:app-switch') {
          current = [];
          templates.set(String((event.payload.appInfo as { appName: string }).appName), current);
        }
        current.push(event);
      }
      expect([...templates.keys()].sort()).toEqual([CODE.appName, STEAM.appName].sort());
    }

    const samples: HeapSample[] = [];
    const sample = async (switches: number) => {
      const figures = await measure(cdp, page);
      samples.push({
        switches,
        session,
        pageMinutes: (clock.now - MORNING) / 60_000,
        wallS: (Date.now() - started) / 1000,
        ...figures,
      });
      const s = samples.at(-1)!;
      console.log(
        `heap-soak ${mode} #${switches} session ${session}: heap ${s.heapUsedKb.toFixed(0)} KB, nodes ${s.domNodes}, ` +
          `elements ${s.documentElements}, listeners ${s.jsEventListeners}, ${s.wallS.toFixed(0)} s`,
      );
    };

    let before: Map<string, { count: number; size: number }> | null = null;
    let after: Map<string, { count: number; size: number }> | null = null;
    let failure: unknown = null;
    const perSession = (SESSION_MINUTES * 60_000) / SWITCH_MS;
    // A failure on the road still leaves the figures gathered so far, said to be partial.
    try {
      for (let done = 2; done < SWITCHES; ) {
        if (inSession >= perSession - 2) {
          // The planned time runs out a few seconds on; the session is closed and the next one begins.
          await clock.advanceUntilVisible(screens.dialog('End Session'), 1_000, 60_000);
          await finishSession(screens, clock);
          await startSession();
        }
        await oneSwitch(done);
        done++;
        inSession++;
        if (done % EVERY === 0) await sample(done);
        if (done === WARM_SWITCHES) before = await snapshotCounts(cdp);
      }
      if (before) after = await snapshotCounts(cdp);
    } catch (error) {
      failure = error;
    }

    const fit = fitPerThousand(samples.filter((s) => s.switches >= WARM_SWITCHES));
    const lines = [
      `Page heap soak (${Mode}, ${DRIVER}): ${SWITCHES} switches, one per ${SWITCH_MS / 1000} s of page time, ` +
        `${session} session(s) of ${SESSION_MINUTES} min; sampled after a forced GC every ${EVERY} switches`,
      `bundle ${process.env.QUORVIN_UI_DIST ?? 'ui/dist'}, bridge ${process.env.QUORVIN_TESTBRIDGE ?? 'build/tools/testbridge'}`,
      `delay gates answered ${gatesAnswered}; wall time ${((Date.now() - started) / 1000).toFixed(0)} s`,
      ...(failure ? [`PARTIAL: the run stopped early: ${failure instanceof Error ? failure.message.split('\n')[0] : String(failure)}`] : []),
      formatSamples(samples),
      `fitted from switch ${WARM_SWITCHES} on, per 1000 switches: heap ${fit.heapKb.toFixed(1)} KB, DOM nodes ${fit.domNodes.toFixed(1)}, listeners ${fit.listeners.toFixed(1)}`,
    ];
    if (before && after) {
      lines.push(`heap snapshot at switch ${WARM_SWITCHES} against the end, by constructor (largest changes):`);
      lines.push(diffCounts(before, after, 25));
      lines.push(`the same, the page's script's own kinds only (objects, closures, arrays):`);
      lines.push(diffCounts(before, after, 15, PAGE_KINDS));
    }
    const text = lines.join('\n');
    console.log(text);
    writeFileSync(join(OUT_DIR, `${stamp}.txt`), text + '\n');
    writeFileSync(
      join(OUT_DIR, `${stamp}.csv`),
      [
        'switches,session,page_min,wall_s,heap_used_kb,heap_total_kb,dom_nodes,documents,js_event_listeners,document_elements',
        ...samples.map((s) =>
          [s.switches, s.session, s.pageMinutes.toFixed(1), s.wallS.toFixed(1), s.heapUsedKb.toFixed(1), s.heapTotalKb.toFixed(1), s.domNodes, s.documents, s.jsEventListeners, s.documentElements].join(','),
        ),
      ].join('\n') + '\n',
    );
    if (failure) throw failure;
  });
}
