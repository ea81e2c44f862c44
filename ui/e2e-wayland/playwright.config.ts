import { defineConfig } from '@playwright/test';

// Desktop journeys under a headless sway: the real quorvin as a Wayland client, driven through
// WebKitGTK's WebDriver server as on X11 (the helpers are the X11 journeys' own). Run through
// e2e-wayland/run (see `make wayland-tests`), which starts the compositor.
export default defineConfig({
  testDir: '.',
  testMatch: '**/*.spec.ts',
  workers: 1,
  fullyParallel: false,
  timeout: 120_000,
  expect: { timeout: 30_000 },
  // Inside the compositor's session the runner may be another user than the checkout's owner.
  outputDir: process.env.QUORVIN_TEST_RESULTS ?? '../test-results/wayland',
  reporter: [['list']],
});
