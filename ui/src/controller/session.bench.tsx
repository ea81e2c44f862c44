import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { bench, describe } from 'vitest';
import { createClient, type Transport } from '../api';
import { AppScreens } from '../screens/AppScreens';
import { AppController } from './app_controller';
import { BadgeCollection } from '../badges/badge_collection';
import type { BadgeDefinition } from '../badges/catalogue';
import { fakeApi, FakeEvents } from './testing/controller_harness';
import { FakeTime } from '../ports/fake_time';
import type { Logger } from '../ports';

// Console output would dominate the figures; the lines are still formatted by callers.
const quiet: Logger = { log() {}, warn() {}, error() {} };

async function runningController() {
  const events = new FakeEvents();
  const time = new FakeTime();
  const controller = new AppController<BadgeDefinition>({
    api: fakeApi([]),
    listen: events.listen,
    clock: time,
    scheduler: time,
    logger: quiet,
    platform: 'other',
  });
  let renders = 0;
  controller.subscribe(() => {
    renders++;
    controller.getSnapshot();
  });
  await controller.mount();
  await controller.startSession({
    mode: 'Flow',
    durationMinutes: 1_000_000,
    intention: 'bench',
    whitelistedApps: ['Code', 'Terminal'],
    whitelistedDomains: ['github.com'],
  });
  return { controller, events, time, renders: () => renders };
}

const second = await runningController();

// The same second with the bar re-rendered by React into a document, as on screen.
const rendered = await runningController();
const transport: Transport = { invoke: async () => null, shell: async () => null, listen: () => () => {} };
const container = document.createElement('div');
document.body.append(container);
const root = createRoot(container);
flushSync(() => root.render(<AppScreens client={createClient(transport, 'http')} controller={rendered.controller} badges={new BadgeCollection(createClient(transport, 'http').api, quiet)} />));

const event = await runningController();
const netflix = { id: 'e', sessionId: 's', eventType: 'non_whitelisted_app', timestamp: 0, appInfo: { appName: 'Netflix', bundleId: null, windowTitle: null, activeSince: 0 }, browserTab: null, metadata: null };
const back = { ...netflix, eventType: 'return_to_whitelisted', appInfo: { ...netflix.appInfo, appName: 'Code' } };

describe('page cost of a running session', () => {
  bench('one second: clock tick + engine tick + flow check + snapshot for the bar', () => {
    second.time.advance(1000);
  });

  bench('one second with the screens re-rendered (React, jsdom)', () => {
    flushSync(() => rendered.time.advance(1000));
  });

  bench('one telemetry event end to end (switch away and back, per event)', () => {
    event.events.emit('telemetry:app-switch', netflix);
    event.events.emit('telemetry:non-whitelisted-app', netflix);
    event.events.emit('telemetry:event', netflix);
    event.events.emit('telemetry:return-to-whitelisted', back);
    event.events.emit('telemetry:event', back);
    event.controller.proceedThroughDelayGate();
  });
});
