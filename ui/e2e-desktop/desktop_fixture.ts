import { writeFileSync } from 'node:fs';
import { test as base, expect, type TestInfo } from '@playwright/test';
import { FakeApp, installFakeApps, type FakeAppSpec } from './fake_apps';
import { Quorvin, TestHome, type LaunchOptions } from './quorvin';
import { parkPointer } from './x11';

/**
 * One test's desktop: a fresh user (home and XDG folders), the user's applications as
 * desktop entries and xterm windows, and every quorvin started for the test. Everything is
 * stopped at the end; a failing test gets the program's output attached.
 */
export class DesktopRun {
  private readonly programs: Quorvin[] = [];
  private readonly apps: FakeApp[] = [];

  constructor(readonly home: TestHome) {}

  /** Writes the applications' desktop entries; open their windows with `open()`. */
  installApps(specs: readonly FakeAppSpec[]): FakeApp[] {
    const apps = installFakeApps(this.home.shareDir, specs);
    this.apps.push(...apps);
    return apps;
  }

  /** Starts quorvin over this test's data directory through a WebDriver session. */
  async launch(options?: LaunchOptions): Promise<Quorvin> {
    const program = await Quorvin.launch(this.home, options);
    this.programs.push(program);
    return program;
  }

  async finish(testInfo: TestInfo): Promise<void> {
    for (const [index, program] of this.programs.entries()) {
      await program.stop();
      if (testInfo.status !== testInfo.expectedStatus) {
        const path = testInfo.outputPath(`quorvin-output-${index + 1}.txt`);
        writeFileSync(path, program.output());
        await testInfo.attach(`quorvin-output-${index + 1}.txt`, { path, contentType: 'text/plain' });
      }
    }
    for (const app of this.apps) app.close();
  }
}

export const test = base.extend<{ desktop: DesktopRun }>({
  // eslint-disable-next-line no-empty-pattern
  desktop: async ({}, use, testInfo) => {
    const home = TestHome.create();
    const run = new DesktopRun(home);
    // The virtual display outlives each test: the pointer an earlier test moved would rest
    // over the next program's bar and hover it (a tooltip, a hover style) from the start.
    if (process.env.DISPLAY) parkPointer();
    try {
      await use(run);
    } finally {
      await run.finish(testInfo);
      home.remove();
    }
  },
});

export { expect };
