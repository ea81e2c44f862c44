import { describe, expect, it } from 'vitest';
import type { StartSessionConfig } from './app_controller';
import { harness, type FakeApi, type Harness } from './testing/controller_harness';

// The browser is both the work app and where the distracting site opens: "Return to Work"
// must bring back the work tab, not the site.
const CONFIG: StartSessionConfig = {
  mode: 'Flow',
  durationMinutes: 25,
  intention: 'Review the pull request',
  whitelistedApps: ['Chromium'],
  whitelistedDomains: ['github.com'],
};

async function onSite(mode: 'Flow' | 'Legend', configure?: (api: FakeApi) => void, workBrowser = 'Chromium'): Promise<Harness> {
  const h = harness(configure);
  await h.controller.mount();
  await h.flush();
  h.controller.openPreSession();
  await h.controller.startSession({ ...CONFIG, mode });
  await h.flush();
  h.events.emitTelemetry('app-switch', 'app_switch', 'Chromium');
  h.events.emitTelemetry('tab-switch', 'tab_switch', workBrowser, 'github.com', workBrowser);
  h.events.emitTelemetry('tab-switch', 'tab_switch', 'Chromium', 'www.youtube.com', 'Chromium');
  await h.flush();
  for (const name of ACTIONS) h.api[name].mockClear();
  return h;
}

const ACTIONS = ['activateBrowserTab', 'minimizeApp', 'closeBrowserTab', 'focusApp'] as const;

/** The app-control commands called since the site opened its screen, in call order. */
function actions(h: Harness): string[] {
  return ACTIONS.flatMap((name) => h.api[name].mock.invocationCallOrder.map((order) => [order, name] as const))
    .sort(([a], [b]) => a - b)
    .map(([, name]) => name);
}

describe('Return to Work from a site', () => {
  it('in Flow brings back the work tab instead of minimising the browser', async () => {
    const h = await onSite('Flow');
    expect(h.controller.getSnapshot().delayGate).toMatchObject({ isOpen: true, triggerName: 'www.youtube.com', triggerApp: 'Chromium' });
    await h.controller.returnFromDelayGate();
    expect(h.api.activateBrowserTab).toHaveBeenCalledWith('Chromium', 'github.com');
    expect(actions(h)).toEqual(['activateBrowserTab', 'focusApp']);
    expect(h.logger.lines).toContain('[DelayGate] ✅ Back on github.com in Chromium');
  });

  it('in Legend closes the site and then brings back the work tab', async () => {
    const h = await onSite('Legend');
    expect(h.controller.getSnapshot().blockScreen).toMatchObject({ isOpen: true, triggerBrowser: 'Chromium' });
    await h.controller.acceptBlockScreen();
    expect(actions(h)).toEqual(['closeBrowserTab', 'activateBrowserTab', 'focusApp']);
    expect(h.api.activateBrowserTab).toHaveBeenCalledWith('Chromium', 'github.com');
  });

  const fallbacks: [string, (api: FakeApi) => void, string | null][] = [
    ['no companion has the tab', (api) => api.activateBrowserTab.mockResolvedValue(false), null],
    ['the command fails', (api) => api.activateBrowserTab.mockRejectedValue('bridge gone'), '[DelayGate] Failed to bring back the tab:'],
  ];
  for (const [why, configure, logged] of fallbacks) {
    it(`in Flow falls back to minimising the browser when ${why}`, async () => {
      const h = await onSite('Flow', configure);
      await h.controller.returnFromDelayGate();
      expect(actions(h)).toEqual(['activateBrowserTab', 'minimizeApp', 'focusApp']);
      expect(h.api.minimizeApp).toHaveBeenCalledWith('Chromium');
      expect(h.api.focusApp).toHaveBeenCalledWith('Chromium');
      if (logged) expect(h.logger.has(logged)).toBe(true);
    });
  }

  it('in Legend still focuses the last work app when the tab cannot come back', async () => {
    const h = await onSite('Legend', (api) => api.activateBrowserTab.mockResolvedValue(false));
    await h.controller.acceptBlockScreen();
    expect(actions(h)).toEqual(['closeBrowserTab', 'activateBrowserTab', 'focusApp']);
  });

  it('asks nothing of a browser whose work tab it never saw, and nothing for an app gate', async () => {
    const other = await onSite('Flow', undefined, 'Firefox');
    await other.controller.returnFromDelayGate();
    expect(other.api.activateBrowserTab).not.toHaveBeenCalled();
    expect(actions(other)).toEqual(['minimizeApp', 'focusApp']);

    const app = await onSite('Flow');
    await app.controller.returnFromDelayGate();
    for (const name of ACTIONS) app.api[name].mockClear();
    app.events.emitTelemetry('app-switch', 'app_switch', 'Netflix');
    app.events.emitTelemetry('non-whitelisted-app', 'non_whitelisted_app', 'Netflix');
    await app.flush();
    expect(app.controller.getSnapshot().delayGate).toMatchObject({ isOpen: true, triggerApp: 'Netflix' });
    await app.controller.returnFromDelayGate();
    expect(actions(app)).toEqual(['minimizeApp', 'focusApp']);
  });
});
