import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect } from '@playwright/test';
import type { Quorvin } from './quorvin';
import { geometry, Screenshot, type Geometry } from './x11';
import { geometry as swayGeometry, onSway } from '../e2e-wayland/sway';
import { waitFor } from './wait';

/** Where screens worth looking at are saved, beside the browser journeys' ones. */
export const SCREENS_DIR = process.env.QUORVIN_SCREENS_DIR ?? fileURLToPath(new URL('../../out/screens', import.meta.url));

// Steps the journeys share, each done the way a person does it: by clicking the controls
// the screens show, found by role and their own texts.

/** Answers the daily calibration panel (the start-up sequence opens it) with its defaults. */
export async function calibrate(q: Quorvin): Promise<void> {
  await q.getByRole('dialog', { name: 'Daily Calibration' }).waitFor(60_000);
  for (let step = 1; step < 4; step++) {
    await q.waitForText(`Step ${step} of 4`);
    await q.getByRole('button', { name: 'Next' }).click();
  }
  await q.getByRole('button', { name: 'Complete Calibration' }).click();
  await q.getByRole('button', { name: 'Start Session' }).waitFor();
  // The panel closes at once and the window then shrinks to the bar: a click on the bar
  // before the shrink is over can land where the button was and be lost.
  await waitForWindowSize(await q.mainWindow(), 320, 80);
}

export interface SessionSetup {
  mode: 'Zen' | 'Flow' | 'Legend';
  intention: string;
  /** Names of applications to whitelist, as the installed-apps list shows them. */
  whitelist: readonly string[];
}

/** Opens the setup wizard from the bar and walks it through to a running session. */
export async function startSession(q: Quorvin, setup: SessionSetup): Promise<void> {
  await q.getByRole('button', { name: 'Start Session' }).click();
  await q.waitForText('Choose Your Session Type');
  await q.getByRole('button', { name: 'NEXT' }).click();

  await q.waitForText('Define Your Victory');
  await q.getByRole('textbox', { name: 'Primary Intention' }).type(setup.intention);
  await q.getByRole('radio', { name: setup.mode }).click();
  expect(await q.getByRole('radio', { name: setup.mode }).attribute('aria-checked')).toBe('true');
  await q.getByRole('button', { name: 'NEXT' }).click();

  // The configuring sequence lists the installed applications, then shows the whitelist step.
  await q.waitForText('Whitelist: Applications', 60_000);
  const search = q.getByRole('searchbox', { name: 'Search installed apps...' });
  for (const name of setup.whitelist) {
    await search.type(name);
    await q.getByRole('button', { name: new RegExp(`^${name}\\b`) }).click();
    await q
      .getByRole('list', { name: 'Whitelisted applications' })
      .getByRole('button', { name: `Remove ${name}` })
      .waitFor();
  }
  await q.getByRole('button', { name: 'NEXT' }).click();

  await q.waitForText('Whitelist: Browser & Domains');
  // No browser companion reports on the test desktop: the step says how to get one.
  expect(await q.getByRole('note').text()).toContain('Quorvin sees websites through its browser companion');
  Screenshot.take(join(SCREENS_DIR, 'desktop-domains-step.png'));
  await q.getByRole('button', { name: 'NEXT' }).click();

  await q.waitForText('Get Grounded');
  await q.getByRole('button', { name: 'Begin Preparation' }).click();
  // "Start Now" cuts the preparation countdown short, then confirms the start.
  await q.getByRole('button', { name: 'Start Now' }).click();
  await q.waitForText('Are you ready to start or do you need more time?');
  await q.getByRole('button', { name: 'Start Now' }).click();
  await q.getByRole('button', { name: 'Stop Session' }).waitFor();
}

export interface SessionClock {
  elapsedSeconds: number;
  totalSeconds: number;
}

const parseClock = (minutes: string, seconds: string) => Number(minutes) * 60 + Number(seconds);

/** The bar's session clock, "<elapsed> / <planned plus extensions>". */
export async function readClock(q: Quorvin): Promise<SessionClock> {
  const text = await q.getByRole('toolbar', { name: 'Quorvin' }).text();
  const match = /(\d+):(\d{2}) \/ (\d+):(\d{2})/.exec(text);
  if (!match) throw new Error(`No session clock in the bar: ${JSON.stringify(text)}`);
  return { elapsedSeconds: parseClock(match[1], match[2]), totalSeconds: parseClock(match[3], match[4]) };
}

/** Waits until the program's window has the given size (the page asked for it through native code). */
export async function waitForWindowSize(windowId: string, width: number, height: number): Promise<Geometry> {
  return waitFor(`the window to be ${width} x ${height}`, () => {
    const g = (onSway() ? swayGeometry : geometry)(windowId);
    if (g && g.width === width && g.height === height) return g;
    // Thrown rather than returned, so that a timeout names the size the window had last.
    throw new Error(g ? `the window was ${g.width} x ${g.height}` : 'the window had no geometry');
  });
}

/** Dismisses whatever badge toasts the ended session brings until its summary shows. */
export async function reachSummary(q: Quorvin) {
  const toast = q.getByRole('status', { name: 'Badge Unlocked' });
  const summary = q.getByRole('region', { name: 'The Game Tape' });
  await waitFor('the summary', async () => {
    if (await toast.isVisible()) await toast.getByRole('button', { name: 'Dismiss' }).click();
    return summary.isVisible();
  });
  return summary;
}
