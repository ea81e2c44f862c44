import { defineConfig } from '@playwright/test';

// Browser tests run against quorvin-testbridge with Debian's Chromium; nothing is
// downloaded. Each test starts its own bridge over a fresh data directory.
export default defineConfig({
  testDir: './e2e',
  testMatch: '**/*.spec.ts',
  workers: 1,
  timeout: 60_000,
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    // A journey that fails keeps its trace (every action, the page before and after it, the
    // console and the requests): a rare failure is then read, not guessed at.
    trace: 'retain-on-failure',
    // The bridges run their core clocks at UTC; the page keeps the same local time.
    timezoneId: 'UTC',
    deviceScaleFactor: 1,
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
});
