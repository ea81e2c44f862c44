import { appendFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from '../../ui/e2e-desktop/desktop_fixture';
import type { FakeApp } from '../../ui/e2e-desktop/fake_apps';
import { isRunning, QUORVIN_BINARY, type Quorvin } from '../../ui/e2e-desktop/quorvin';
import { calibrate, readClock } from '../../ui/e2e-desktop/steps';
import { waitFor } from '../../ui/e2e-desktop/wait';
import { activeWindow, geometry, x } from '../../ui/e2e-desktop/x11';
import { loadAverage, sampleProgram } from './proc_sample';
import {
  CSV_HEADER,
  csvLine,
  floors,
  formatFloors,
  formatTable,
  JSC_CSV_HEADER,
  JscCollector,
  jscCsvLines,
  jscHeapTrend,
  loadLine,
  summarise,
  totals,
  type JscCollection,
  type Row,
} from './summary';

// An hour (SOAK_MINUTES) of one session on the real program: every five seconds another
// window comes to the front, the whitelisted editor and two distracting applications in
// turn. Once a minute the memory and CPU time of quorvin and its WebKit processes are read
// from /proc. The figures go to out/soak/<time>.csv and a summary is printed; nothing about
// them is asserted.
//
// SOAK_MODE says how the session is driven:
//   gates (the default)  a Flow session; each delay gate a distraction raises is answered
//                        with "Return to Work" through WebDriver, so the page is polled
//                        about every 100 ms for up to 4 s after each distraction.
//   zen                  a Zen session, whose nudges leave by themselves; after the start
//                        only xdotool switches windows, and WebDriver is not called again
//                        until the last sample is taken. WebKit's automation keeps every
//                        element it has handed out until the WebDriver session ends, so
//                        this is the run that shows the web process's memory without the
//                        driver's share in it.
//   clicks               a Flow session whose delay gates are answered as a person does:
//                        the program's output says a gate was raised, and xdotool clicks
//                        "Return to Work" with the pointer. WebDriver finds the button once,
//                        at the first gate, to learn where it sits in the window; after that
//                        only the X server and the program's output are read. Beside gates,
//                        it tells the driver's share of the web process's memory from the
//                        gates' own.
//   day                  a working day: a Flow session of the setup's usual length (25 min)
//                        driven as in gates, then the idle bar for SOAK_IDLE_MINUTES (35) with
//                        windows switching and no WebDriver, then the next session, and so on
//                        (SOAK_MINUTES=480 is the eight-hour day). Under the virtual display
//                        nobody types, so the idle bar is paused after two minutes without
//                        input, as it is on a desk nobody sits at.
//
// Started with JSC_logGC=1 in the environment, the web process prints each collection of
// its JavaScript heap; the size after each is read from the output at every sample into
// out/soak/<time>.jsc.csv, which tells the page's own heap from the rest of the process.

const MINUTES = Number(process.env.SOAK_MINUTES ?? 60);
const MODE = process.env.SOAK_MODE ?? 'gates';
if (MODE !== 'gates' && MODE !== 'zen' && MODE !== 'clicks' && MODE !== 'day') {
  throw new Error(`SOAK_MODE must be gates, zen, clicks or day, not ${JSON.stringify(MODE)}`);
}
/** The day run's idle bar between two sessions. */
const IDLE_MINUTES = Number(process.env.SOAK_IDLE_MINUTES ?? 35);
const SAMPLE_MS = 60_000;
/**
 * A window switch every 5 s, as a restless user might; SOAK_SWITCH_MS shortens it to tell
 * memory that grows with each switch from memory that grows with the hour. It divides the
 * minute, so that the once-a-minute check of the driven modes stays on the grid.
 */
const SWITCH_MS = Number(process.env.SOAK_SWITCH_MS ?? 5_000);
if (!Number.isInteger(SWITCH_MS) || SWITCH_MS < 100 || SAMPLE_MS % SWITCH_MS !== 0) {
  throw new Error(`SOAK_SWITCH_MS must be a whole number of ms from 100 that divides a minute, not ${SWITCH_MS}`);
}
/** How long a distraction may take to raise its gate before the switch counts as missed. */
const GATE_WAIT_MS = 4_000;

const EDITOR = { name: 'Code Editor', id: 'code-editor', windowClass: 'QuorvinTestEditor' };
const GAME = { name: 'Steam', id: 'steam', windowClass: 'QuorvinTestGame' };
const PLAYER = { name: 'Netflix', id: 'netflix', windowClass: 'QuorvinTestPlayer' };

const OUT_DIR = join(fileURLToPath(new URL('../..', import.meta.url)), 'out', 'soak');

/** WebDriver's End key (Key.END; the selenium package is ui's and does not resolve from here). */
const END_KEY = '\uE010';

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Where "Return to Work" sits in the window while a delay gate shows: learnt once, then reused. */
interface ButtonSpot {
  windowWidth: number;
  windowHeight: number;
  /** The button's centre from the window's top-left corner. */
  x: number;
  y: number;
}

/** Whether `promise` settles without an error: a wait that may time out, asked yes or no. */
const succeeds = (promise: Promise<unknown>) =>
  promise.then(
    () => true,
    () => false,
  );

/** The clicks run's one look at the page, at its first gate: where the button sits in the window. */
async function findReturnToWork(q: Quorvin, windowId: string): Promise<ButtonSpot> {
  const button = await q
    .getByRole('dialog', { name: 'Delay Gate' })
    .getByRole('button', { name: 'Return to Work' })
    .waitFor();
  const rect = await button.getRect();
  const window = await waitFor('the window grown to the delay gate', () => {
    const now = geometry(windowId);
    return now && now.height >= rect.y + rect.height ? now : null;
  });
  return {
    windowWidth: window.width,
    windowHeight: window.height,
    x: Math.round(rect.x + rect.width / 2),
    y: Math.round(rect.y + rect.height / 2),
  };
}

/**
 * Answers the delay gate the output just announced with a pointer click on "Return to Work".
 * The gate's window has a size of its own, so the click waits until the window has it; the
 * output line the page logs on the answer confirms it, and a click that went nowhere (the
 * card still fading in) is repeated.
 */
async function clickReturnToWork(q: Quorvin, windowId: string, spot: ButtonSpot): Promise<void> {
  const from = q.mark();
  const sized = await waitFor(
    "the delay gate's window size",
    () => {
      const g = geometry(windowId);
      return g && g.width === spot.windowWidth && g.height === spot.windowHeight ? g : null;
    },
    { timeout: GATE_WAIT_MS },
  );
  for (let attempt = 0; attempt < 3; attempt++) {
    x('xdotool', 'mousemove', String(sized.x + spot.x), String(sized.y + spot.y), 'click', '1');
    if (await succeeds(q.waitForLine('[DelayGate] User chose to return to work', { from, timeout: 1_000 }))) return;
  }
  throw new Error('three clicks on "Return to Work" went unanswered');
}

/**
 * The setup wizard walked through as the journeys do, with the duration slider moved to its
 * end (the End key, as on a keyboard): the longest session the setup offers.
 */
async function startLongSession(q: Quorvin, mode: 'Flow' | 'Zen', whitelist: string, longest = true): Promise<number> {
  await q.getByRole('button', { name: 'Start Session' }).click();
  await q.waitForText('Choose Your Session Type');
  await q.getByRole('button', { name: 'NEXT' }).click();

  await q.waitForText('Define Your Victory');
  await q.getByRole('textbox', { name: 'Primary Intention' }).type('Soak the program for an hour');
  await q.getByRole('radio', { name: mode }).click();
  const slider = q.getByRole('slider', { name: /^Duration:/ });
  const duration = Number(await slider.attribute(longest ? 'max' : 'value'));
  if (longest) await (await slider.waitFor()).sendKeys(END_KEY);
  await q.waitForText(`Duration: ${duration} min`);
  await q.getByRole('button', { name: 'NEXT' }).click();

  await q.waitForText('Whitelist: Applications', 60_000);
  await q.getByRole('searchbox', { name: 'Search installed apps...' }).type(whitelist);
  await q.getByRole('button', { name: new RegExp(`^${whitelist}\\b`) }).click();
  await q
    .getByRole('list', { name: 'Whitelisted applications' })
    .getByRole('button', { name: `Remove ${whitelist}` })
    .waitFor();
  await q.getByRole('button', { name: 'NEXT' }).click();

  await q.waitForText('Whitelist: Browser & Domains');
  await q.getByRole('button', { name: 'NEXT' }).click();

  await q.waitForText('Get Grounded');
  await q.getByRole('button', { name: 'Begin Preparation' }).click();
  await q.getByRole('button', { name: 'Start Now' }).click();
  await q.waitForText('Are you ready to start or do you need more time?');
  await q.getByRole('button', { name: 'Start Now' }).click();
  await q.getByRole('button', { name: 'Stop Session' }).waitFor();
  return duration;
}

/** A session whose time is up asks how it went: completed, badges dismissed, summary skipped. */
async function finishSession(q: Quorvin): Promise<void> {
  const end = q.getByRole('dialog', { name: 'End Session' });
  await end.getByRole('radio', { name: 'I completed what I intended' }).click();
  await end.getByRole('button', { name: 'Continue' }).click();
  const toast = q.getByRole('status', { name: 'Badge Unlocked' });
  const summary = q.getByRole('region', { name: 'The Game Tape' });
  await waitFor(
    'the summary',
    async () => {
      if (await toast.isVisible()) await toast.getByRole('button', { name: 'Dismiss' }).click();
      return summary.isVisible();
    },
    { timeout: 60_000 },
  );
  await summary.getByRole('button', { name: 'Skip' }).click();
  await q.getByRole('button', { name: 'Start Session' }).waitFor();
}

interface Counts {
  switches: number;
  /** Zen: the window manager did not report the window in front after the switch. */
  notInFront: number;
  gatesReturned: number;
  /** A distraction came to the front and no gate showed within GATE_WAIT_MS. */
  gatesMissed: number;
  sessionsStarted: number;
  lateTicks: number;
  errors: number;
  /** The day run's stretches of the idle bar. */
  idlePhases?: number;
}

const TITLE = `soak (${MODE}): a long session with a window switch every ${SWITCH_MS / 1000} s, sampled every minute`;

test(TITLE, async ({ desktop }) => {
  mkdirSync(OUT_DIR, { recursive: true });
  const stamp = new Date().toISOString().replace(/[:.]/g, '-') + (MODE === 'gates' ? '' : `-${MODE}`);
  const csvPath = join(OUT_DIR, `${stamp}.csv`);
  const logPath = join(OUT_DIR, `${stamp}.events.log`);
  const event = (text: string) => appendFileSync(logPath, `${new Date().toISOString()} ${text}\n`);
  event(`binary ${QUORVIN_BINARY}, ${MINUTES} min, mode ${MODE}`);

  const [editor, game, player] = desktop.installApps([EDITOR, GAME, PLAYER]);
  for (const app of [editor, game, player]) await app.open();
  await editor.activate();
  await waitFor('the editor in front', () => activeWindow() === editor.windowId);

  const q = await desktop.launch();
  const windowId = await q.mainWindow();
  await calibrate(q);
  const longest = await startLongSession(q, MODE === 'zen' ? 'Zen' : 'Flow', EDITOR.name, MODE !== 'day');
  await editor.activate();
  // The program's output is read from its pipe, not through WebDriver.
  await q.waitForLine(/App switch: Code Editor \| Category: productive \| Whitelisted: true/);
  if (MODE === 'zen') {
    // The slider's end was waited for on the page: that is the planned time, no need to ask the bar.
    event(`session started, planned ${longest} min`);
    if (longest < MINUTES) event(`the session's time runs out before the soak does; the rest is a paused session`);
  } else {
    const planned = await readClock(q);
    event(`session started, planned ${planned.totalSeconds / 60} min (slider max ${longest})`);
  }
  const drivenFrom = q.mark();
  const counts: Counts = {
    switches: 0,
    notInFront: 0,
    gatesReturned: 0,
    gatesMissed: 0,
    sessionsStarted: 1,
    lateTicks: 0,
    errors: 0,
  };
  // Where the clicks run found "Return to Work" at its first gate.
  let spot: ButtonSpot | null = null;

  // Samples on a fixed minute grid from the start, whatever the driving loop is doing.
  writeFileSync(csvPath, `${CSV_HEADER}\n`);
  const rows: Row[] = [];
  const t0 = Date.now();
  const jscPath = join(OUT_DIR, `${stamp}.jsc.csv`);
  const jsc = new JscCollector();
  const collections: { elapsedS: number; collection: JscCollection }[] = [];
  let outputRead = q.mark();
  if (process.env.JSC_logGC) writeFileSync(jscPath, `${JSC_CSV_HEADER}\n`);
  const sample = () => {
    const now = new Date();
    const elapsedS = (now.getTime() - t0) / 1000;
    const load = loadAverage();
    for (const proc of sampleProgram(q.pid)) {
      const row = { ...proc, elapsedS, load };
      rows.push(row);
      appendFileSync(csvPath, `${csvLine(now, row)}\n`);
    }
    if (process.env.JSC_logGC) {
      const lines = q.linesMatching('[GC<', outputRead);
      outputRead = q.mark();
      const fresh = jsc.feed(lines);
      for (const collection of fresh) collections.push({ elapsedS, collection });
      for (const line of jscCsvLines(elapsedS, fresh)) appendFileSync(jscPath, `${line}\n`);
    }
  };
  const sampleTimers: NodeJS.Timeout[] = [];
  for (let k = 0; k <= MINUTES; k++) sampleTimers.push(setTimeout(sample, t0 + k * SAMPLE_MS - Date.now()));
  const endAt = t0 + MINUTES * SAMPLE_MS;

  // Editor, game, editor, player, ...: every other switch is a distraction.
  const cycle: FakeApp[] = [editor, game, editor, player];
  let consecutiveErrors = 0;
  // The day run: while idleUntil lies ahead, the bar is idle and only windows switch.
  let idleUntil = 0;
  counts.idlePhases = 0;
  try {
    for (let tick = 0; t0 + tick * SWITCH_MS < endAt; tick++) {
      const slot = t0 + tick * SWITCH_MS;
      if (Date.now() > slot + SWITCH_MS) {
        // Answering took longer than a slot: skip to the next one rather than bunch up switches.
        counts.lateTicks++;
        continue;
      }
      await pause(slot - Date.now());
      expect(isRunning(q.pid), 'quorvin is still running').toBe(true);
      if (MODE === 'day' && idleUntil > 0) {
        if (Date.now() >= idleUntil && endAt - Date.now() > 10 * SAMPLE_MS) {
          try {
            event('idle bar done: starting the next session');
            await startLongSession(q, 'Flow', EDITOR.name, false);
            counts.sessionsStarted++;
            idleUntil = 0;
            await editor.activate();
          } catch (error) {
            counts.errors++;
            event(`tick ${tick}: ${error instanceof Error ? error.message : String(error)}`);
          }
          continue;
        }
        // The idle bar: only the window manager is asked, as in zen.
        await cycle[tick % cycle.length].activate();
        counts.switches++;
        continue;
      }
      if (MODE === 'zen') {
        // Only the window manager is asked: raise the window, then read _NET_ACTIVE_WINDOW.
        const target = cycle[tick % cycle.length];
        await target.activate();
        counts.switches++;
        const inFront = await succeeds(
          waitFor('the window in front', () => activeWindow() === target.windowId, { timeout: 1_000 }),
        );
        if (!inFront) {
          counts.notInFront++;
          event(`tick ${tick}: ${target.name} is not in front 1 s after the switch`);
        }
        continue;
      }
      try {
        // Once a minute: a session whose time ran out is finished and the next one started.
        // The clicks run asks the output rather than the page.
        const timeUp =
          MODE === 'clicks'
            ? q.linesMatching(/\[App\] Time is up!/, drivenFrom).length >= counts.sessionsStarted
            : tick % (SAMPLE_MS / SWITCH_MS) === 0 && (await q.getByRole('dialog', { name: 'End Session' }).isVisible());
        if (timeUp) {
          event(MODE === 'day' ? 'time is up: finishing the session, then the idle bar' : 'time is up: finishing the session and starting the next');
          await finishSession(q);
          if (MODE === 'day') {
            idleUntil = Date.now() + IDLE_MINUTES * SAMPLE_MS;
            counts.idlePhases = (counts.idlePhases ?? 0) + 1;
            await editor.activate();
            continue;
          }
          await startLongSession(q, 'Flow', EDITOR.name);
          counts.sessionsStarted++;
          await editor.activate();
          continue;
        }
        const target = cycle[tick % cycle.length];
        const raisedFrom = q.mark();
        await target.activate();
        counts.switches++;
        if (target !== editor) {
          // The clicks run learns of the gate from the output, the gates run from the page.
          const gate = q.getByRole('dialog', { name: 'Delay Gate' });
          const shown = await succeeds(
            MODE === 'clicks'
              ? q.waitForLine('[DelayGate] Triggering for ', { from: raisedFrom, timeout: GATE_WAIT_MS })
              : gate.waitFor(GATE_WAIT_MS),
          );
          if (!shown) {
            counts.gatesMissed++;
            event(`no delay gate within ${GATE_WAIT_MS} ms after ${target.name} came to the front`);
          } else if (MODE === 'clicks') {
            if (spot === null) {
              spot = await findReturnToWork(q, windowId);
              event(`"Return to Work" at ${spot.x},${spot.y} of a ${spot.windowWidth}x${spot.windowHeight} window`);
            }
            await clickReturnToWork(q, windowId, spot);
            counts.gatesReturned++;
          } else {
            await gate.getByRole('button', { name: 'Return to Work' }).click();
            await gate.waitForGone();
            counts.gatesReturned++;
          }
        }
        consecutiveErrors = 0;
      } catch (error) {
        counts.errors++;
        consecutiveErrors++;
        event(`tick ${tick}: ${error instanceof Error ? error.message : String(error)}`);
        // A few failures in a row mean the road is blocked by something unanswered.
        expect(consecutiveErrors, 'consecutive failed switches').toBeLessThan(10);
      }
    }
    await waitFor('the last sample', () => rows.some((r) => r.elapsedS >= MINUTES * 60 - 1), {
      timeout: SAMPLE_MS,
    });
  } finally {
    for (const timer of sampleTimers) clearTimeout(timer);
    writeFileSync(join(OUT_DIR, `${stamp}.quorvin.log`), q.output());
  }

  // Zen's one WebDriver call after the start, once every sample is in: the session's clock.
  // A failure here is reported after the summary, which the figures are worth having anyway.
  let clock = '';
  let endSeconds: number | null = null;
  if (MODE === 'zen') {
    try {
      const end = await readClock(q);
      endSeconds = end.elapsedSeconds;
      const elapsed = `${Math.floor(end.elapsedSeconds / 60)}:${String(end.elapsedSeconds % 60).padStart(2, '0')}`;
      clock = `session clock at the end ${elapsed} of ${end.totalSeconds / 60} min`;
    } catch (error) {
      clock = `no session clock at the end: ${error instanceof Error ? error.message : String(error)}`;
    }
  }

  // What the program made of the switches, from its output.
  const seen = (pattern: RegExp) => q.linesMatching(pattern, drivenFrom).length;
  const reactions =
    `program: distractions ${seen(/\[SessionManager\] Distraction recorded: /)}, nudges ${seen(/\[App\] (Friction|Focus slipping) trigger!/)}, ` +
    `delay gates ${seen(/\[DelayGate\] Triggering for /)}, time up ${seen(/\[App\] Time is up!/)}`;

  const summary = [
    `Soak (${MODE}) of ${QUORVIN_BINARY}: ${MINUTES} min, ${rows.length ? new Set(rows.map((r) => r.elapsedS)).size : 0} samples`,
    `CSV: ${csvPath}`,
    `MB; RSS growth is a linear fit over the samples from minute 5 on; CPU% is of one core, per minute`,
    formatTable(summarise([...rows, ...totals(rows)])),
    loadLine(rows),
    // The least memory per 10 minutes and right after each fall: what is left once collected.
    ...[...new Set(rows.map((r) => r.label))].map((label) => formatFloors(floors(rows, label))),
    ...(process.env.JSC_logGC ? [jscHeapTrend(collections)] : []),
    MODE === 'zen'
      ? `switches ${counts.switches}, not in front ${counts.notInFront}, late ticks ${counts.lateTicks}; ${clock}`
      : `switches ${counts.switches}, delay gates answered ${counts.gatesReturned}, missed ${counts.gatesMissed}, ` +
        `late ticks ${counts.lateTicks}, errors ${counts.errors}, sessions ${counts.sessionsStarted}` +
        (MODE === 'day' ? `, idle stretches ${counts.idlePhases}` : ''),
    reactions,
  ].join('\n');
  writeFileSync(join(OUT_DIR, `${stamp}.summary.txt`), `${summary}\n`);
  console.log(summary);

  // The road was driven, not just waited out: the program saw the distractions (in Flow,
  // gates came up and were answered), and it lived through it.
  expect(isRunning(q.pid)).toBe(true);
  if (MODE === 'zen') {
    expect(seen(/\[SessionManager\] Distraction recorded: /), 'distractions the program saw').toBeGreaterThan(0);
    expect(endSeconds, clock).not.toBeNull();
    // A session that outlasts the soak has at least the soak's length on its clock.
    if (longest >= MINUTES) expect(endSeconds!, 'seconds on the session clock').toBeGreaterThanOrEqual(MINUTES * 60 - 30);
  } else expect(counts.gatesReturned, 'delay gates answered').toBeGreaterThan(0);
});
