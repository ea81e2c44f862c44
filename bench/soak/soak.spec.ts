import { appendFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from '../../ui/e2e-desktop/desktop_fixture';
import type { FakeApp } from '../../ui/e2e-desktop/fake_apps';
import { isRunning, QUORVIN_BINARY, type Quorvin } from '../../ui/e2e-desktop/quorvin';
import { calibrate, readClock } from '../../ui/e2e-desktop/steps';
import { waitFor } from '../../ui/e2e-desktop/wait';
import { activeWindow } from '../../ui/e2e-desktop/x11';
import { loadAverage, sampleProgram } from './proc_sample';
import { CSV_HEADER, csvLine, formatTable, loadLine, summarise, totals, type Row } from './summary';

// An hour (SOAK_MINUTES) of one Flow session on the real program: every five seconds
// another window comes to the front, the whitelisted editor and two distracting
// applications in turn, and each delay gate the distractions raise is answered with
// "Return to Work" so that the session keeps running. Once a minute the memory and CPU
// time of quorvin and its WebKit processes are read from /proc. The figures go to
// out/soak/<time>.csv and a summary is printed; nothing about them is asserted.

const MINUTES = Number(process.env.SOAK_MINUTES ?? 60);
const SWITCH_MS = 5_000;
const SAMPLE_MS = 60_000;
/** How long a distraction may take to raise its gate before the switch counts as missed. */
const GATE_WAIT_MS = 4_000;

const EDITOR = { name: 'Code Editor', id: 'code-editor', windowClass: 'QuorvinTestEditor' };
const GAME = { name: 'Steam', id: 'steam', windowClass: 'QuorvinTestGame' };
const PLAYER = { name: 'Netflix', id: 'netflix', windowClass: 'QuorvinTestPlayer' };

const OUT_DIR = join(fileURLToPath(new URL('../..', import.meta.url)), 'out', 'soak');

/** WebDriver's End key (Key.END; the selenium package is ui's and does not resolve from here). */
const END_KEY = '\uE010';

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The setup wizard walked through as the journeys do, with the duration slider moved to its
 * end (the End key, as on a keyboard): the longest session the setup offers.
 */
async function startLongSession(q: Quorvin, whitelist: string): Promise<number> {
  await q.getByRole('button', { name: 'Start Session' }).click();
  await q.waitForText('Choose Your Session Type');
  await q.getByRole('button', { name: 'NEXT' }).click();

  await q.waitForText('Define Your Victory');
  await q.getByRole('textbox', { name: 'Primary Intention' }).type('Soak the program for an hour');
  await q.getByRole('button', { name: 'Flow' }).click();
  const slider = q.getByRole('slider', { name: /^Duration:/ });
  const longest = Number(await slider.attribute('max'));
  await (await slider.waitFor()).sendKeys(END_KEY);
  await q.waitForText(`Duration: ${longest} min`);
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
  return longest;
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
  gatesReturned: number;
  /** A distraction came to the front and no gate showed within GATE_WAIT_MS. */
  gatesMissed: number;
  sessionsStarted: number;
  lateTicks: number;
  errors: number;
}

test('soak: a long Flow session with a window switch every 5 s, sampled every minute', async ({ desktop }) => {
  mkdirSync(OUT_DIR, { recursive: true });
  const stamp = new Date().toISOString().replace(/[:.]/g, '-');
  const csvPath = join(OUT_DIR, `${stamp}.csv`);
  const logPath = join(OUT_DIR, `${stamp}.events.log`);
  const event = (text: string) => appendFileSync(logPath, `${new Date().toISOString()} ${text}\n`);
  event(`binary ${QUORVIN_BINARY}, ${MINUTES} min`);

  const [editor, game, player] = desktop.installApps([EDITOR, GAME, PLAYER]);
  for (const app of [editor, game, player]) await app.open();
  await editor.activate();
  await waitFor('the editor in front', () => activeWindow() === editor.windowId);

  const q = await desktop.launch();
  await q.mainWindow();
  await calibrate(q);
  const longest = await startLongSession(q, EDITOR.name);
  await editor.activate();
  await q.waitForLine(/App switch: Code Editor \| Category: productive \| Whitelisted: true/);
  const planned = await readClock(q);
  event(`session started, planned ${planned.totalSeconds / 60} min (slider max ${longest})`);
  const counts: Counts = { switches: 0, gatesReturned: 0, gatesMissed: 0, sessionsStarted: 1, lateTicks: 0, errors: 0 };

  // Samples on a fixed minute grid from the start, whatever the driving loop is doing.
  writeFileSync(csvPath, `${CSV_HEADER}\n`);
  const rows: Row[] = [];
  const t0 = Date.now();
  const sample = () => {
    const now = new Date();
    const elapsedS = (now.getTime() - t0) / 1000;
    const load = loadAverage();
    for (const proc of sampleProgram(q.pid)) {
      const row = { ...proc, elapsedS, load };
      rows.push(row);
      appendFileSync(csvPath, `${csvLine(now, row)}\n`);
    }
  };
  const sampleTimers: NodeJS.Timeout[] = [];
  for (let k = 0; k <= MINUTES; k++) sampleTimers.push(setTimeout(sample, t0 + k * SAMPLE_MS - Date.now()));
  const endAt = t0 + MINUTES * SAMPLE_MS;

  // Editor, game, editor, player, ...: every other switch is a distraction.
  const cycle: FakeApp[] = [editor, game, editor, player];
  let consecutiveErrors = 0;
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
      try {
        // Once a minute: a session whose time ran out is finished and the next one started.
        if (tick % (SAMPLE_MS / SWITCH_MS) === 0 && (await q.getByRole('dialog', { name: 'End Session' }).isVisible())) {
          event('time is up: finishing the session and starting the next');
          await finishSession(q);
          await startLongSession(q, EDITOR.name);
          counts.sessionsStarted++;
          await editor.activate();
          continue;
        }
        const target = cycle[tick % cycle.length];
        await target.activate();
        counts.switches++;
        if (target !== editor) {
          const gate = q.getByRole('dialog', { name: 'Delay Gate' });
          const shown = await gate.waitFor(GATE_WAIT_MS).then(
            () => true,
            () => false,
          );
          if (shown) {
            await gate.getByRole('button', { name: 'Return to Work' }).click();
            await gate.waitForGone();
            counts.gatesReturned++;
          } else {
            counts.gatesMissed++;
            event(`no delay gate within ${GATE_WAIT_MS} ms after ${target.name} came to the front`);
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

  const summary = [
    `Soak of ${QUORVIN_BINARY}: ${MINUTES} min, ${rows.length ? new Set(rows.map((r) => r.elapsedS)).size : 0} samples`,
    `CSV: ${csvPath}`,
    `MB; RSS growth is a linear fit over the samples from minute 5 on; CPU% is of one core, per minute`,
    formatTable(summarise([...rows, ...totals(rows)])),
    loadLine(rows),
    `switches ${counts.switches}, delay gates answered ${counts.gatesReturned}, missed ${counts.gatesMissed}, ` +
      `late ticks ${counts.lateTicks}, errors ${counts.errors}, sessions ${counts.sessionsStarted}`,
  ].join('\n');
  writeFileSync(join(OUT_DIR, `${stamp}.summary.txt`), `${summary}\n`);
  console.log(summary);

  // The road was driven, not just waited out: gates came up and were answered, and the
  // program lived through it.
  expect(isRunning(q.pid)).toBe(true);
  expect(counts.gatesReturned, 'delay gates answered').toBeGreaterThan(0);
});
