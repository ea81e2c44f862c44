import { expect, test } from './bridge_fixture';

test('a Flow session: a distracting app drops the bandwidth and opens the delay gate; the end is stored', async ({
  page,
  bridge,
  hud,
}) => {
  const lines: string[] = [];
  page.on('console', (message) => lines.push(message.text()));

  const date = await bridge.invoke<string>('get_workday_date');
  await bridge.invoke('save_calibration', {
    data: {
      date,
      calibrationScore: 80,
      sleepHours: 8,
      sleepQuality: 8,
      emotionalResidue: 3,
      emotionalState: 'Focused',
      distractions: [],
      timestamp: Date.now(),
    },
  });
  await bridge.setFrontmost({ appName: 'Code', bundleId: 'code.desktop', windowTitle: 'main.ts' });

  await page.goto(bridge.pageUrl);
  await expect(hud.screen).toHaveText('idle');
  await expect(hud.bandwidth).toHaveText('80');

  await hud.start.click();
  await expect(hud.screen).toHaveText('session');
  const sessionId = await hud.sessionId();
  expect(sessionId).toMatch(/^[0-9a-f-]{36}$/);
  await expect.poll(() => bridge.invoke<boolean>('is_telemetry_running')).toBe(true);

  await bridge.setFrontmost({ appName: 'Netflix', bundleId: 'netflix.desktop', windowTitle: 'Netflix' });
  await expect(hud.delayGate).toBeVisible({ timeout: 10_000 });
  await expect(hud.delayGate).toContainText('Netflix');
  expect(await hud.bandwidthValue()).toBeLessThan(75);
  expect(lines.some((line) => line.startsWith('[DelayGate] Triggering for Netflix'))).toBe(true);
  // The controller sized the window for the intervention and pinned it for the session.
  await expect.poll(async () => {
    const window = await bridge.windowState();
    return [window.width, window.height, window.alwaysOnTop];
  }).toEqual([520, 720, true]);

  await hud.stop.click();
  await hud.endConfirm.click();
  await expect(hud.screen).toHaveText('post-session');

  const record = await bridge.invoke<Record<string, unknown>>('get_session', { sessionId });
  expect(record).toMatchObject({ sessionId, mode: 'Flow', endReason: 'mission_complete', distractionAttempts: 1 });
  expect(record.endedAt).not.toBeNull();
  const stats = await bridge.invoke<Record<string, unknown>>('get_telemetry_stats', { sessionId });
  expect(stats).toMatchObject({ nonWhitelistedSwitches: 1, appUsage: { Netflix: 1 } });
  expect(await bridge.invoke('get_recovery_data')).toBeNull();
  expect(await bridge.invoke<boolean>('is_telemetry_running')).toBe(false);
});
