// Steps several journeys share, taken through the screens as a person takes them.

import type { Page } from '@playwright/test';
import type { PanelKey } from '../src/api/panel_sizes';
import { expect, type FrontApp, type Screens, type SharedClock } from './bridge_fixture';

/** A Tuesday morning, 09:00 UTC; page and core both keep UTC as local time. */
export const MORNING = Date.UTC(2026, 2, 10, 9, 0, 0);

export const CODE: FrontApp = { appName: 'Visual Studio Code', bundleId: 'code.desktop', windowTitle: 'main.ts' };
export const STEAM: FrontApp = { appName: 'Steam', bundleId: 'steam.desktop', windowTitle: 'Steam Store' };
export const GIMP: FrontApp = { appName: 'GIMP', bundleId: 'gimp.desktop', windowTitle: 'Untitled' };

type Shoot = (name: string, key?: PanelKey) => Promise<void>;
const noShots: Shoot = async () => {};

export interface CalibrationAnswers {
  sleepHours: number;
  sleepQuality: number;
  emotionalResidue: number;
  mood: string;
  distractions: string[];
}

/** Answers worth 94: 8 h of good sleep, little residue, focused, nothing expected to distract. */
export const RESTED: CalibrationAnswers = { sleepHours: 8, sleepQuality: 9, emotionalResidue: 2, mood: 'Focused', distractions: [] };

/** Goes through the four calibration steps of the open panel and completes it. */
export async function calibrate(screens: Screens, answers: CalibrationAnswers, shoot: Shoot = noShots): Promise<void> {
  const { page } = screens;
  const panel = screens.dialog('Daily Calibration');
  await expect(panel).toBeVisible();
  await expect(panel.getByText('Step 1 of 4')).toBeVisible();
  await page.getByLabel('How many hours did you sleep?').fill(String(answers.sleepHours));
  await page.getByLabel('Sleep quality (1-10)').fill(String(answers.sleepQuality));
  await shoot('calibration-step1', 'calibration');
  await screens.button('Next').click();

  await expect(panel.getByText('Step 2 of 4')).toBeVisible();
  await page.getByLabel('Emotional Residue (1-10)').fill(String(answers.emotionalResidue));
  await shoot('calibration-step2', 'calibration');
  await screens.button('Next').click();

  await expect(panel.getByText('Step 3 of 4')).toBeVisible();
  const mood = panel.getByRole('radiogroup', { name: 'How are you feeling today?' }).getByRole('radio', { name: answers.mood, exact: true });
  await mood.click();
  await expect(mood).toHaveAttribute('aria-checked', 'true');
  await shoot('calibration-step3', 'calibration');
  await screens.button('Next').click();

  await expect(panel.getByText('Step 4 of 4')).toBeVisible();
  for (const distraction of answers.distractions) await screens.button(distraction).click();
  await shoot('calibration-step4', 'calibration');
  await screens.button('Complete Calibration').click();
  await expect(panel).toBeHidden();
}

export interface SessionSetup {
  intention: string;
  mode: 'Zen' | 'Flow' | 'Legend';
  /** Minutes, a multiple of 5 from 5 to 90. */
  duration: number;
  apps: string[];
  domains: string[];
}

/**
 * From the idle bar through every step of the wizard to "Start Now". Resolves once the
 * page's event stream is open, so that what the scripted probe reports from then on
 * reaches the session.
 */
export async function setUpSession(
  screens: Screens,
  clock: SharedClock,
  setup: SessionSetup,
  shoot: Shoot = noShots,
): Promise<void> {
  const { page } = screens;
  await screens.button('Start Session').click();
  const wizard = page.getByRole('region', { name: 'PREPARE YOUR MIND' });
  await expect(wizard).toBeVisible();
  await expect(wizard.getByText('Step 1 of 5')).toBeVisible();
  await expect(page.getByRole('radio', { name: /^Deep Session/ })).toHaveAttribute('aria-checked', 'true');
  await shoot('setup-1-session-type', 'preSession');
  await screens.button('NEXT').click();

  await expect(page.getByRole('heading', { name: 'Define Your Victory' })).toBeVisible();
  // A blank intention cannot win anything.
  await expect(screens.button('NEXT')).toBeDisabled();
  await page.getByLabel('Primary Intention').fill(setup.intention);
  await page.getByRole('radio', { name: setup.mode, exact: true }).click();
  await page.getByLabel(/^Duration:/).fill(String(setup.duration));
  await expect(page.getByText(`Duration: ${setup.duration} min`)).toBeVisible();
  await shoot('setup-2-victory', 'preSession');
  await screens.button('NEXT').click();

  // The scan between the steps: its waits run on the page's clock.
  await expect(page.getByRole('heading', { name: `CONFIGURING ${setup.mode.toUpperCase()}` })).toBeVisible();
  await clock.advance(50);
  await expect(page.getByText(`Configuring ${setup.mode} mode interventions...`)).toBeVisible();
  await shoot('setup-3-configuring', 'preSession');
  const appsHeading = page.getByRole('heading', { name: 'Whitelist: Applications' });
  await clock.advanceUntilVisible(appsHeading, 100, 5_000);

  await expect(page.getByText('6 apps found on your system')).toBeVisible();
  await page.getByRole('searchbox', { name: 'Search installed apps...' }).click();
  const installed = page.getByRole('list', { name: 'Installed applications' });
  for (const name of setup.apps) await installed.getByRole('button', { name: new RegExp(`^${name}`) }).click();
  const chips = page.getByRole('list', { name: 'Whitelisted applications' });
  for (const name of setup.apps) await expect(chips.getByRole('button', { name: `Remove ${name}` })).toBeVisible();
  await shoot('setup-4-apps', 'preSession');
  await screens.button('NEXT').click();

  await expect(page.getByRole('heading', { name: 'Whitelist: Browser & Domains' })).toBeVisible();
  for (const [index, domain] of setup.domains.entries()) {
    await page.getByRole('textbox', { name: `Domain ${index + 1}` }).fill(domain);
  }
  await shoot('setup-5-domains', 'preSession');
  await screens.button('NEXT').click();

  await expect(page.getByRole('heading', { name: 'Get Grounded' })).toBeVisible();
  await shoot('setup-6-grounding', 'preSession');
  await page.getByRole('button', { name: /^How many minutes do you need to prepare\?/ }).click();
  await expect(page.getByRole('listbox')).toBeVisible();
  await shoot('setup-6-grounding-dropdown', 'preSession');
  await page.getByRole('option', { name: '1 minute' }).click();
  await expect(page.getByRole('listbox')).toBeHidden();
  await screens.button('Begin Preparation').click();
  await expect(page.getByRole('progressbar', { name: 'Preparation countdown' })).toBeVisible();
  await expect(page.getByText('1:00', { exact: true })).toBeVisible();
  // The count runs on the page's clock.
  await clock.advance(2_000);
  await expect(page.getByText('0:58', { exact: true })).toBeVisible();
  await shoot('setup-7-grounding-countdown', 'preSession');
  await screens.button('Start Now').click();
  await expect(page.getByText('Are you ready to start or do you need more time?')).toBeVisible();
  await shoot('setup-8-grounding-ready', 'preSession');

  await screens.button('Start Now').click();
  await expect(wizard).toBeHidden();
  await expect(screens.barClock).toHaveText(`0:00 / ${setup.duration}:00`);
  // Events sent before the page's stream is open are lost to it.
  await expect.poll(() => screens.eventStreams.at(-1), { timeout: 10_000 }).toBe('open 200');
}

/**
 * Puts `app` in front and waits until the page has taken the switch in: the scripted
 * probe is sampled every two seconds of real time.
 */
export async function switchTo(screens: Screens, bridge: { setFrontmost(app: FrontApp | null): Promise<void> }, app: FrontApp): Promise<void> {
  const seen = screens.linesStartingWith(`[Telemetry] 📱 App switch: ${app.appName} |`).length;
  await bridge.setFrontmost(app);
  await expect
    .poll(() => screens.linesStartingWith(`[Telemetry] 📱 App switch: ${app.appName} |`).length, { timeout: 10_000 })
    .toBeGreaterThan(seen);
}

/** Loads the page with both clocks standing at `clock`'s instant. */
export async function openPage(page: Page, url: string, clock: SharedClock): Promise<void> {
  await clock.install();
  await page.goto(url);
}
