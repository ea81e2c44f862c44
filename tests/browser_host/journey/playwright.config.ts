import { defineConfig } from '@playwright/test';

// The browser companion's journey: the page runs in a headless Chromium (no
// window, so it never takes the focus), the companion in a real Chromium
// window on the test's X display. Copied into the build folder by CMake.
export default defineConfig({
  testDir: '.',
  testMatch: 'companion_journey.spec.ts',
  workers: 1,
  timeout: 180_000,
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    timezoneId: 'UTC',
    deviceScaleFactor: 1,
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
    },
  },
});
