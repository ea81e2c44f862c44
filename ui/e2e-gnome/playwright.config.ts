import { defineConfig } from '@playwright/test';

// Desktop journeys under a private headless GNOME Shell: the real quorvin as a Wayland client,
// driven through WebKitGTK's WebDriver server as on X11 and sway. Run through e2e-gnome/run
// (see `make wayland-tests`), which starts the buses and the shell.
export default defineConfig({
  testDir: '.',
  testMatch: '**/*.spec.ts',
  workers: 1,
  fullyParallel: false,
  timeout: 120_000,
  expect: { timeout: 30_000 },
  outputDir: process.env.QUORVIN_TEST_RESULTS ?? '../test-results/gnome',
  reporter: [['list']],
});
