import { defineConfig } from '@playwright/test';

// Desktop journeys: the real quorvin under Xvfb + openbox + xcompmgr, driven through
// WebKitGTK's WebDriver server. Playwright is only the test runner here; no browser of its
// own is started. Run under scripts/with-xvfb (see the README or `make desktop-tests`).
export default defineConfig({
  testDir: '.',
  testMatch: '**/*.spec.ts',
  // One program, one display: tests run one after the other.
  workers: 1,
  fullyParallel: false,
  timeout: 240_000,
  expect: { timeout: 30_000 },
  outputDir: '../test-results/desktop',
  reporter: [['list']],
});
