// The soak: one long session on the real quorvin under Xvfb + openbox + xcompmgr, driven
// through WebKitGTK's WebDriver server with the desktop journeys' helpers. Not part of
// `make test`; run it with bench/soak.sh, which starts the virtual display.
//
// The config is a plain object rather than defineConfig(): this folder has no node_modules
// of its own, and the runner (ui's Playwright) takes the object as it is.
const minutes = Number(process.env.SOAK_MINUTES ?? 60);

export default {
  testDir: '.',
  testMatch: 'soak.spec.ts',
  workers: 1,
  // The soak itself, plus room for calibration, the session setup and a clean stop.
  timeout: (minutes + 15) * 60_000,
  expect: { timeout: 30_000 },
  outputDir: '../../out/soak/test-results',
  reporter: [['list']],
};
