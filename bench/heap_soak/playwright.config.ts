// The page heap soak (heap_soak.spec.ts) in Debian's Chromium against quorvin-testbridge,
// with the browser journeys' fixture. Not part of `make test`; run it with
// bench/heap_soak.sh. A plain object rather than defineConfig(): this folder has no
// node_modules of its own, and the runner (ui's Playwright) takes the object as it is.
export default {
  testDir: '.',
  testMatch: 'heap_soak.spec.ts',
  workers: 1,
  timeout: 0,
  outputDir: '../../out/heap_soak/test-results',
  reporter: [['list']],
  use: {
    browserName: 'chromium',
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
        // performance.memory unrounded, for anyone reading it from the page.
        '--enable-precise-memory-info',
      ],
    },
  },
};
