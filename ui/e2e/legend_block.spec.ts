import { expect, SharedClock, test } from './bridge_fixture';
import { calibrate, CODE, MORNING, openPage, RESTED, setUpSession, STEAM, switchTo } from './journeys';

const FIREFOX = { appName: 'Firefox', bundleId: 'firefox.desktop', windowTitle: 'YouTube — Mozilla Firefox' };
const YOUTUBE = { browser: 'Firefox', url: 'https://www.youtube.com/watch?v=dQw4', title: 'YouTube', domain: 'www.youtube.com' };

test('a Legend session: the block screen walls off distractions and extends the session once at offense 3', async ({
  page,
  bridge,
  screens,
}) => {
  // A whole journey through the screens; several minutes of page time pass in it.
  test.slow();
  const clock = new SharedClock(page, bridge, MORNING);
  await openPage(page, bridge.pageUrl, clock);
  await calibrate(screens, RESTED);
  await setUpSession(screens, clock, {
    intention: 'Write the migration',
    mode: 'Legend',
    duration: 25,
    apps: ['Visual Studio Code', 'Firefox'],
    domains: ['github.com'],
  });
  await expect(screens.bar).toContainText('Legend');
  await switchTo(screens, bridge, CODE);

  // A game: the app-switch and the non-whitelisted-app events each count an offense, so
  // the first wall already shows #2, without extension and without waiting through.
  await bridge.setFrontmost(STEAM);
  const wall = screens.dialog('Distraction Detected');
  await expect(wall).toBeVisible({ timeout: 10_000 });
  await expect(wall).toContainText('Legend Mode • Offense #2');
  await expect(wall).toContainText('Again? Steam is blocked.');
  await expect(wall).not.toContainText('Session Extended');
  await expect(wall.getByTestId('block-flames')).toHaveCount(0);
  await screens.shoot('20-block-screen-warning', 'intervention');
  await wall.getByRole('button', { name: 'Return to Work' }).click();
  await expect(wall).toBeHidden();
  await expect
    .poll(() => screens.linesStartingWith('[LegendIntervention] 🔽 Minimizing distracting app:'))
    .toEqual(['[LegendIntervention] 🔽 Minimizing distracting app: Steam']);
  await expect(screens.barClock).toHaveText('0:00 / 25:00');

  // A video site in the whitelisted browser: one tab event, one offense, #3 — the wall
  // turns severe, lights three flames and adds five minutes to the session.
  await bridge.setTab(YOUTUBE);
  await bridge.setFrontmost(FIREFOX);
  await expect(wall).toBeVisible({ timeout: 10_000 });
  await expect(wall).toContainText('Legend Mode • Offense #3');
  await expect(wall).toContainText('www.youtube.com');
  await expect(wall).toContainText('Session Extended +5 min');
  await expect(wall).toHaveAttribute('data-severity', 'severe');
  await expect(wall.getByTestId('block-flames').locator('svg')).toHaveCount(3);
  await expect(screens.barClock).toHaveText('0:00 / 30:00');
  await screens.shoot('21-block-screen-severe', 'intervention');

  // The bar keeps ticking under the wall; redraws never extend the same offense again.
  await clock.advance(10_000);
  await expect(screens.barClock).toHaveText('0:10 / 30:00');
  expect(screens.linesStartingWith('[BlockScreen] Extension triggered:')).toEqual([
    '[BlockScreen] Extension triggered: +5 min (offense #3)',
  ]);

  // Accepting closes the tab in the browser the video played in, then refocuses the last whitelisted app.
  await wall.getByRole('button', { name: 'Return to Work' }).click();
  await expect(wall).toBeHidden();
  await screens.expectWindow('hudOnly');
  await expect
    .poll(() => bridge.lines.filter((line) => /^\[Telemetry\] (Minimizing app|Closing tab in browser|Focusing app):/.test(line)))
    .toEqual([
      '[Telemetry] Minimizing app: Steam',
      '[Telemetry] Focusing app: Visual Studio Code',
      '[Telemetry] Closing tab in browser: Firefox',
      '[Telemetry] Focusing app: Firefox',
    ]);
  await clock.advance(5_000);
  await expect(screens.barClock).toHaveText('0:15 / 30:00');

  // A quick exit ends it without the summary; the record keeps both distractions.
  await screens.button('Stop Session').click();
  await screens.dialog('End Session').getByRole('button', { name: 'Quick Exit' }).click();
  await expect(screens.bar).toContainText('Ready to Work');
  const [record] = await bridge.invoke<Array<Record<string, unknown>>>('get_all_sessions');
  expect(record).toMatchObject({
    mode: 'Legend',
    plannedDurationMinutes: 25,
    endReason: 'stopping_early',
    endSubReason: 'Quick exit',
    distractionAttempts: 2,
  });
});
