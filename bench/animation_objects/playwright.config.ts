// The animation-object count (animation_objects.spec.ts) in Debian's Chromium against
// quorvin-testbridge, with the browser journeys' fixture. Not part of `make test`; run it
// with bench/animation_objects.sh. A plain object rather than defineConfig(): this folder has
// no node_modules of its own, and the runner (ui's Playwright) takes the object as it is.
export default {
  testDir: '.',
  testMatch: 'animation_objects.spec.ts',
  workers: 1,
  timeout: 0,
  outputDir: '../../out/animation_objects/test-results',
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    timezoneId: 'UTC',
    deviceScaleFactor: 1,
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    },
  },
};
