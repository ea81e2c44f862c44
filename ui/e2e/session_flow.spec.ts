import { expect, SharedClock, test } from './bridge_fixture';
import { calibrate, CODE, MORNING, openPage, RESTED, setUpSession, STEAM, switchTo } from './journeys';

test('a first day: calibration opens by itself, a Flow session meets a delay gate, returns to work and is stored', async ({
  page,
  bridge,
  screens,
}) => {
  // A whole journey through the screens; several minutes of page time pass in it.
  test.slow();
  const clock = new SharedClock(page, bridge, MORNING);

  // The loading pill shows until the badge system answers; holding that answer keeps it in view.
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route('**/invoke/init_badges', async (route) => {
    await held;
    await route.continue();
  });
  await openPage(page, bridge.pageUrl, clock);
  await expect(page.getByRole('status').getByText('Initializing...')).toBeVisible();
  await screens.shoot('01-loading', 'hudOnly');
  release();

  // No calibration for the workday: the panel opens by itself under a bar that says so.
  const calibration = screens.dialog('Daily Calibration');
  await expect(calibration).toBeVisible();
  await expect(screens.bar).toContainText('Not Calibrated');
  await expect(screens.score).toHaveAccessibleName('Bandwidth not calibrated');
  await expect(screens.score).toHaveText('—');
  // Closed, it comes back from the bar's own control.
  await calibration.getByRole('button', { name: 'Close' }).click();
  await expect(calibration).toBeHidden();
  await screens.shoot('02-bar-not-calibrated', 'hudOnly');
  await screens.button('Calibrate Today').click();
  await calibrate(screens, RESTED, (name, key) => screens.shoot(`03-${name}`, key));

  // 8 h sleep (20) + quality 9 (18) + residue 2 (16) + Focused (20) + no distractions (20).
  await expect(screens.bar).toContainText('Ready to Work');
  await expect(screens.score).toHaveText('94');
  const stored = await bridge.invoke<Record<string, unknown>>('load_calibration');
  expect(stored).toMatchObject({
    date: '2026-03-10',
    calibrationScore: 94,
    sleepHours: 8,
    sleepQuality: 9,
    emotionalResidue: 2,
    emotionalState: 'Focused',
    distractions: [],
  });
  await screens.shoot('04-bar-idle', 'hudOnly');

  // The wizard lists what the desktop entries hold, in name order, with their categories.
  await screens.button('Start Session').click();
  await screens.button('NEXT').click();
  await page.getByLabel('Primary Intention').fill('probe');
  await screens.button('NEXT').click();
  await clock.advanceUntilVisible(page.getByRole('heading', { name: 'Whitelist: Applications' }), 100, 5_000);
  await page.getByRole('searchbox', { name: 'Search installed apps...' }).click();
  await expect(page.getByRole('list', { name: 'Installed applications' }).getByRole('button')).toHaveText([
    /Firefox browser$/,
    /GIMP design$/,
    /Slack communication$/,
    /Steam$/,
    /Terminal terminal$/,
    /Visual Studio Code editor$/,
  ]);
  // The search narrows the list as typed, in any case.
  await page.getByRole('searchbox', { name: 'Search installed apps...' }).fill('s');
  await expect(page.getByRole('list', { name: 'Installed applications' }).getByRole('button')).toHaveText([
    /Slack/,
    /Steam/,
    /Visual Studio Code/,
  ]);
  await screens.button('Close').click();
  await expect(page.getByRole('region', { name: 'PREPARE YOUR MIND' })).toBeHidden();

  // The session itself, every step on camera.
  await setUpSession(
    screens,
    clock,
    { intention: 'Ship the parser', mode: 'Flow', duration: 25, apps: ['Visual Studio Code'], domains: ['github.com'] },
    (name, key) => screens.shoot(`05-${name}`, key),
  );
  const startedAt = new Date(clock.now).toISOString();
  await expect(screens.bar).toContainText('Flow');
  await expect.poll(async () => (await bridge.windowState()).alwaysOnTop).toBe(true);
  await expect.poll(() => bridge.invoke<boolean>('is_telemetry_running')).toBe(true);

  await switchTo(screens, bridge, CODE);
  await expect.poll(() => screens.linesStartingWith('[Telemetry] 📌 Saved last whitelisted app: Visual Studio Code').length).toBeGreaterThan(0);
  await clock.advance(60_000);
  await expect(screens.barClock).toHaveText('1:00 / 25:00');
  await screens.shoot('06-bar-session', 'hudOnly');
  const before = Number(await screens.score.textContent());

  // A game opens: the delay gate stands in front of it, and the bandwidth pays.
  await bridge.setFrontmost(STEAM);
  const gate = screens.dialog('Delay Gate');
  await expect(gate).toBeVisible({ timeout: 10_000 });
  await expect(gate).toContainText('Steam');
  await expect(gate).toContainText('Flow Mode Protection');
  // The bar draws a new score on its animations' next beat, up to 200 ms after the change.
  await expect.poll(async () => Number(await screens.score.textContent())).toBeLessThan(before);
  const seconds = Number(await gate.getByTestId('gate-seconds').textContent());
  expect(seconds).toBeGreaterThan(1);
  await screens.shoot('07-delay-gate', 'intervention', { animations: 'allow' });
  await clock.advance(1_000);
  await expect(gate.getByTestId('gate-seconds')).toHaveText(String(seconds - 1));
  await expect(gate).toContainText(`Or wait ${seconds - 1}s to proceed — penalty already applied`);

  await gate.getByRole('button', { name: 'Return to Work' }).click();
  await expect(gate).toBeHidden();
  await screens.expectWindow('hudOnly');
  // The distraction is minimised first, then the last whitelisted app is brought back.
  await expect.poll(() => [
    ...screens.linesStartingWith('[DelayGate] 🔽 Minimizing distracting app:'),
    ...screens.linesStartingWith('[DelayGate] 🎯 Focusing last whitelisted app:'),
  ]).toEqual(['[DelayGate] 🔽 Minimizing distracting app: Steam', '[DelayGate] 🎯 Focusing last whitelisted app: Visual Studio Code']);
  // Both calls reached the core, in that order (there is no display here, so they fail there).
  await expect
    .poll(() => bridge.lines.filter((line) => /^\[Telemetry\] (Minimizing|Focusing) app:/.test(line)))
    .toEqual(['[Telemetry] Minimizing app: Steam', '[Telemetry] Focusing app: Visual Studio Code']);

  // Stop, and say why: a sub-reason is required under "I'm stopping early".
  await clock.advance(60_000);
  await expect(screens.barClock).toHaveText('2:01 / 25:00');
  await screens.button('Stop Session').click();
  const end = screens.dialog('End Session');
  await expect(end).toBeVisible();
  const proceed = end.getByRole('button', { name: 'Continue' });
  await expect(proceed).toBeDisabled();
  await end.getByRole('radio', { name: "I'm stopping early" }).check();
  await expect(proceed).toBeDisabled();
  await end.getByRole('radio', { name: 'New priority came in' }).check();
  await expect(proceed).toBeEnabled();
  await screens.shoot('08-end-session', 'endSession');
  const evaluated = page.waitForResponse('**/invoke/evaluate_badges_for_session');
  await proceed.click();
  const unlocked = ((await (await evaluated).json()) as { ok: { unlocked: Array<{ badgeId: string }> } }).ok.unlocked;
  for (let i = 0; i < unlocked.length; i++) await page.getByRole('status', { name: 'Badge Unlocked' }).getByRole('button', { name: 'Dismiss' }).click();
  await expect(page.getByRole('region', { name: 'The Game Tape' })).toBeVisible();

  // The stored record, read back from the core.
  const sessions = await bridge.invoke<Array<Record<string, unknown>>>('get_all_sessions');
  expect(sessions).toHaveLength(1);
  const sessionId = sessions[0].sessionId as string;
  const record = await bridge.invoke<Record<string, unknown>>('get_session', { sessionId });
  expect(record).toMatchObject({
    sessionId,
    startedAt,
    mode: 'Flow',
    intention: 'Ship the parser',
    plannedDurationMinutes: 25,
    actualDurationMinutes: 2,
    endReason: 'stopping_early',
    endSubReason: 'New priority came in',
    distractionAttempts: 1,
    whitelistedApps: [expect.objectContaining({ appName: 'Visual Studio Code' })],
    whitelistedTabs: [expect.objectContaining({ url: 'github.com' })],
  });
  expect(record.endedAt).toBe(new Date(clock.now).toISOString());
  const stats = await bridge.invoke<Record<string, unknown>>('get_telemetry_stats', { sessionId });
  expect(stats).toMatchObject({ nonWhitelistedSwitches: 1, appUsage: { Steam: 1 } });
  expect(await bridge.invoke('get_recovery_data')).toBeNull();
  expect(await bridge.invoke<boolean>('is_telemetry_running')).toBe(false);

  // The summary skipped, the bar is ready for the next one.
  await screens.button('Skip').click();
  await expect(screens.bar).toContainText('Ready to Work');
  await screens.expectWindow('hudOnly');
});
