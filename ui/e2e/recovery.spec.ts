import type { Page } from '@playwright/test';
import { type BridgeHolder, expect, SharedClock, test } from './bridge_fixture';
import { calibrate, MORNING, openPage, RESTED, setUpSession } from './journeys';

interface Snapshot {
  sessionId: string;
  elapsedSeconds: number;
  bandwidthAtPause: number;
  mode: string;
  plannedDurationMinutes: number;
  whitelistedApps: string[];
  whitelistedTabs: string[];
}

/** The core dies without a word; a new one on the same data takes up the shared time, and the page starts again from it. */
async function crashAndReload(page: Page, bridges: BridgeHolder, clock: SharedClock) {
  const bridge = await bridges.crashAndRestart();
  await clock.follow(bridge);
  await page.goto(bridge.pageUrl);
  return bridge;
}

test('a session survives the core being killed: the interrupted-session prompt resumes the clock from the snapshot', async ({
  page,
  bridges,
  screens,
}) => {
  // A whole journey through the screens; several minutes of page time pass in it.
  test.slow();
  const clock = new SharedClock(page, bridges.current, MORNING);
  await openPage(page, bridges.current.pageUrl, clock);
  await calibrate(screens, RESTED);
  await setUpSession(screens, clock, {
    intention: 'Refactor the store',
    mode: 'Flow',
    duration: 25,
    apps: ['Visual Studio Code'],
    domains: [],
  });
  // Nothing is in front: no telemetry moves the bandwidth, only the drain (0.25 a minute).

  // The snapshot is written every 30 s of session clock: at 0:30 and 1:00, not at 1:15.
  await clock.advance(75_000);
  await expect(screens.barClock).toHaveText('1:15 / 25:00');
  const [first] = await bridges.current.invoke<Array<{ sessionId: string }>>('get_all_sessions');
  await expect
    .poll(() => bridges.current.invoke<Snapshot | null>('get_recovery_data'))
    .toMatchObject({
      sessionId: first.sessionId,
      elapsedSeconds: 60,
      bandwidthAtPause: 94,
      mode: 'Flow',
      plannedDurationMinutes: 25,
      whitelistedApps: ['Visual Studio Code'],
      whitelistedTabs: [],
    });

  const bridge = await crashAndReload(page, bridges, clock);

  const prompt = screens.dialog('Session Interrupted');
  await expect(prompt).toBeVisible();
  await expect(prompt).toContainText('Flow Mode');
  await expect(prompt).toContainText('25 min session');
  await expect(prompt).toContainText('1 min elapsed • 24 min remaining');
  await expect(prompt).toContainText('Bandwidth: 94%');
  await expect(prompt).toContainText('1 app whitelisted');
  await expect(prompt).not.toContainText('tab');
  await expect(prompt.getByRole('progressbar', { name: 'Progress' })).toHaveAttribute('aria-valuenow', '4');
  await screens.shoot('30-recovery-prompt', 'recovery');

  await prompt.getByRole('button', { name: 'Continue Session' }).click();
  await expect(prompt).toBeHidden();
  // The clock takes up at the snapshot's 1:00, not at 0:00 and not at the lost 1:15.
  await expect(screens.barClock).toHaveText('1:00 / 25:00');
  await expect(screens.score).toHaveText('94');
  // Back to the bare bar: a window left at the prompt's size would cover the desktop
  // below the bar with a transparent area that still takes the clicks.
  await screens.expectWindow('hudOnly', { soft: true });
  await expect.poll(() => bridge.invoke<boolean>('is_telemetry_running')).toBe(true);
  // The old snapshot is gone and the resumed session's own is written at once, at 1:00.
  const written = await bridge.invoke<Snapshot | null>('get_recovery_data');
  expect(written).toMatchObject({ elapsedSeconds: 60, plannedDurationMinutes: 25, whitelistedApps: ['Visual Studio Code'] });
  expect(written!.sessionId).not.toBe(first.sessionId);

  // A new record carries the resumed session; its own snapshots count on from 1:00.
  await clock.advance(30_000);
  await expect(screens.barClock).toHaveText('1:30 / 25:00');
  const sessions = await bridge.invoke<Array<{ sessionId: string; mode: string; intention: string; endedAt: string | null }>>(
    'get_all_sessions',
  );
  const resumed = sessions.find((session) => session.sessionId !== first.sessionId);
  expect(resumed).toMatchObject({ mode: 'Flow', intention: 'Refactor the store', endedAt: null });
  await expect
    .poll(() => bridge.invoke<Snapshot | null>('get_recovery_data'))
    .toMatchObject({ sessionId: resumed!.sessionId, elapsedSeconds: 90 });
});

test('a session killed within seconds of its start, and again within seconds of its resumption, is offered each time', async ({
  page,
  bridges,
  screens,
}) => {
  test.slow();
  const clock = new SharedClock(page, bridges.current, MORNING);
  await openPage(page, bridges.current.pageUrl, clock);
  await calibrate(screens, RESTED);
  await setUpSession(screens, clock, {
    intention: 'Refactor the store',
    mode: 'Legend',
    duration: 40,
    apps: ['Visual Studio Code'],
    domains: [],
  });
  // Killed 4 s in, long before the first 30-second mark.
  await clock.advance(4_000);
  await expect(screens.barClock).toHaveText('0:04 / 40:00');
  await crashAndReload(page, bridges, clock);
  const prompt = screens.dialog('Session Interrupted');
  await expect(prompt).toBeVisible();
  await expect(prompt).toContainText('Legend Mode');
  await expect(prompt).toContainText('0 min elapsed • 40 min remaining');

  // Resumed, then killed 3 s later: the resumed session is offered, not lost.
  await prompt.getByRole('button', { name: 'Continue Session' }).click();
  await expect(prompt).toBeHidden();
  await clock.advance(3_000);
  await expect(screens.barClock).toHaveText('0:03 / 40:00');
  await crashAndReload(page, bridges, clock);
  await expect(prompt).toBeVisible();
  await expect(prompt).toContainText('Legend Mode');
  await expect(prompt).toContainText('40 min session');
  await screens.shoot('31-recovery-prompt-after-early-kill', 'recovery');
});
