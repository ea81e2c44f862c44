import { expect, SharedClock, test } from './bridge_fixture';
import { calibrate, MORNING, openPage, setUpSession } from './journeys';

// 7 h (17.5) + quality 6 (12) + residue 5 (10) + Tired (12) + three distractions (9.5) = 61.
const WEARY = { sleepHours: 7, sleepQuality: 6, emotionalResidue: 5, mood: 'Tired', distractions: ['Email', 'Slack', 'Meetings'] };

test('a weary Zen session: the drain brings a friction nudge, a breath reset pays, time up asks for the end', async ({
  page,
  bridge,
  screens,
}) => {
  // A whole journey through the screens; several minutes of page time pass in it.
  test.slow();
  const clock = new SharedClock(page, bridge, MORNING);
  await openPage(page, bridge.pageUrl, clock);
  await calibrate(screens, WEARY);
  await expect(screens.score).toHaveText('61');
  await setUpSession(screens, clock, { intention: 'Answer the review comments', mode: 'Zen', duration: 10, apps: ['Slack'], domains: [] });
  await expect(screens.bar).toContainText('Zen');

  // Zen drains 0.15 a minute: 61 falls under 60 after 6 min 40 s, and the nudge comes with room for it.
  const nudge = page.getByRole('alertdialog', { name: 'Friction Detected' });
  await clock.advance(6 * 60_000 + 39_000);
  await expect(nudge).toBeHidden();
  await clock.advance(2_000);
  await expect(nudge).toBeVisible();
  await expect(nudge).toContainText('Take a moment to breathe.');
  await screens.shoot('50-nudge-zen', 'nudge');
  // It leaves by itself after ten seconds, and the window shrinks back to the bar.
  await clock.advance(10_000);
  await expect(nudge).toBeHidden();
  await screens.expectWindow('hudOnly');
  await expect(screens.barClock).toHaveText('6:51 / 10:00');

  // Pause & Reset: the clock stops, the bar dims, the rituals are offered.
  await screens.button('Pause & Reset').click();
  const reset = page.getByRole('region', { name: 'Choose Your Reset' });
  await expect(reset).toBeVisible();
  await expect(screens.bar).toHaveAttribute('data-bar-mode', 'paused');
  await expect(screens.button('Resume Session')).toBeVisible();
  await screens.shoot('51-reset-panel-bar-paused', 'reset');
  const paused = Number(await screens.score.textContent());
  await screens.button(/^Breath Reset/).click();
  const breath = page.getByRole('region', { name: 'Breath Reset' });
  await expect(breath).toBeVisible();
  await expect(breath.getByRole('progressbar', { name: 'Time remaining' })).toBeVisible();
  await clock.advance(30_000);
  await screens.shoot('52-reset-ritual', 'reset');
  // Two minutes of breathing are worth 4 points, and the session picks up where it was.
  await clock.advance(90_000);
  await expect(breath).toBeHidden();
  await expect.poll(() => screens.linesStartingWith('[Reset] Awarded')).toEqual(['[Reset] Awarded 4 points for 2 minutes']);
  await expect(screens.bar).toHaveAttribute('data-bar-mode', 'session');
  expect(Number(await screens.score.textContent())).toBeGreaterThanOrEqual(paused + 3);
  await expect(screens.barClock).toHaveText('6:51 / 10:00');

  // The developer panel opens on Ctrl+Shift+B over whatever shows, and closes again.
  await page.keyboard.press('Control+Shift+B');
  const dev = screens.dialog('🧪 Badge Test Panel');
  await expect(dev).toBeVisible();
  await expect.poll(async () => {
    const window = await bridge.windowState();
    return `${window.width}x${window.height}`;
  }).toBe('650x700');
  await screens.shoot('53-dev-badge-panel');
  await dev.getByRole('button', { name: 'Close' }).click();
  await expect(dev).toBeHidden();
  await screens.expectWindow('hudOnly');

  // When the planned time is up the session pauses and asks how it ended.
  await clock.advance(3 * 60_000 + 9_000);
  await expect(screens.barClock).toHaveText('10:00 / 10:00');
  const end = screens.dialog('End Session');
  await expect(end).toBeVisible();
  await expect(screens.bar).toHaveAttribute('data-bar-mode', 'paused');
  await screens.shoot('54-time-up-end-session', 'endSession');
  // Cancel keeps the session (still paused); Quick Exit ends it without the summary.
  await end.getByRole('button', { name: 'Cancel' }).click();
  await expect(end).toBeHidden();
  await screens.button('Stop Session').click();
  // An action without a timeout of its own waits for the whole test's; a click that cannot
  // land must say why (the call log names what takes it) rather than hang for minutes.
  await screens.dialog('End Session').getByRole('button', { name: 'Quick Exit' }).click({ timeout: 15_000 });
  await expect(screens.bar).toContainText('Ready to Work');
  const [record] = await bridge.invoke<Array<Record<string, unknown>>>('get_all_sessions');
  expect(record).toMatchObject({ mode: 'Zen', endReason: 'stopping_early', endSubReason: 'Quick exit' });
});
