'use strict';
// The companion's logic against a fake browser: what it reports, when, and
// what it does with a close request.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createCompanion, detectBrand, HOST_NAME } = require('../extension/src/companion.js');
const { createFakeBrowser } = require('./fake_browser.js');

function setup({ incognitoAllowed = false, focused = true } = {}) {
  const fake = createFakeBrowser({ incognitoAllowed });
  let clock = 1000;
  fake.addWindow(1, { focused });
  fake.addTab(11, 1, 'https://github.com/quorvin', 'Quorvin on GitHub');
  fake.addTab(12, 1, 'https://www.youtube.com/watch?v=1', 'Cat video', { active: false });
  const companion = createCompanion(fake.api, {
    now: () => clock,
    navigator: { userAgentData: { brands: [{ brand: 'Chromium' }, { brand: 'Not=A?Brand' }] } },
  });
  return {
    fake,
    companion,
    tick: (ms = 10) => (clock += ms),
    sent: () => fake.ports.flatMap((p) => p.sent),
    reports: () => fake.ports.flatMap((p) => p.sent).filter((m) => m.type !== 'hello'),
  };
}

test('at start it says hello and reports the focused window\'s active tab', async () => {
  const s = setup();
  await s.companion.start();
  assert.equal(s.fake.ports.length, 1);
  assert.equal(s.fake.ports[0].name, HOST_NAME);
  assert.deepEqual(s.sent(), [
    { type: 'hello', brand: 'Chromium' },
    { type: 'tab', url: 'https://github.com/quorvin', title: 'Quorvin on GitHub', at: 1000, focused: true },
  ]);
});

test('at start with no focused window it reports the focus as elsewhere', async () => {
  const s = setup({ focused: false });
  await s.companion.start();
  assert.deepEqual(s.reports(), [{ type: 'blur', at: 1000 }]);
});

test('activation, navigation and retitling of the focused window\'s active tab are reported', async () => {
  const s = setup();
  await s.companion.start();
  s.tick();
  s.fake.tab(11).active = false;
  s.fake.tab(12).active = true;
  s.fake.api.tabs.onActivated.fire({ tabId: 12, windowId: 1 });
  await s.companion.idle();
  s.tick();
  s.fake.api.tabs.onUpdated.fire(12, { title: 'Dog video' }, { ...s.fake.tab(12), title: 'Dog video' });
  s.fake.api.tabs.onUpdated.fire(12, { url: 'https://news.example/' }, { ...s.fake.tab(12), url: 'https://news.example/', title: 'News' });
  await s.companion.idle();
  assert.deepEqual(s.reports().slice(1), [
    { type: 'tab', url: 'https://www.youtube.com/watch?v=1', title: 'Cat video', at: 1010, focused: false },
    { type: 'tab', url: 'https://www.youtube.com/watch?v=1', title: 'Dog video', at: 1020, focused: false },
    { type: 'tab', url: 'https://news.example/', title: 'News', at: 1020, focused: false },
  ]);
});

test('changes that are not the focused window\'s active address or title are not reported', async () => {
  const s = setup();
  s.fake.addWindow(2);
  s.fake.addTab(21, 2, 'https://elsewhere.example/', 'Elsewhere');
  await s.companion.start();
  const before = s.reports().length;
  const cases = [
    () => s.fake.api.tabs.onActivated.fire({ tabId: 21, windowId: 2 }),
    () => s.fake.api.tabs.onUpdated.fire(12, { url: 'https://x.example/' }, { ...s.fake.tab(12), url: 'https://x.example/' }),
    () => s.fake.api.tabs.onUpdated.fire(21, { title: 'T' }, { ...s.fake.tab(21), title: 'T' }),
    () => s.fake.api.tabs.onUpdated.fire(11, { status: 'complete' }, s.fake.tab(11)),
  ];
  for (const fire of cases) fire();
  await s.companion.idle();
  assert.equal(s.reports().length, before);
});

test('losing the focus reports a blur; gaining it reports that window\'s tab as focused', async () => {
  const s = setup();
  s.fake.addWindow(2);
  s.fake.addTab(21, 2, 'https://docs.example/', 'Docs');
  await s.companion.start();
  s.tick();
  s.fake.focus(-1);
  s.fake.api.windows.onFocusChanged.fire(-1);
  s.tick();
  s.fake.focus(2);
  s.fake.api.windows.onFocusChanged.fire(2);
  await s.companion.idle();
  assert.deepEqual(s.reports().slice(1), [
    { type: 'blur', at: 1010 },
    { type: 'tab', url: 'https://docs.example/', title: 'Docs', at: 1020, focused: true },
  ]);
  // The newly focused window's activations are now the ones that count.
  s.fake.api.tabs.onActivated.fire({ tabId: 21, windowId: 2 });
  await s.companion.idle();
  assert.equal(s.reports().at(-1).url, 'https://docs.example/');
});

test('messages keep the order of their events when the browser answers late', async () => {
  const s = setup();
  await s.companion.start();
  s.tick();
  const release = s.fake.holdNextTabGet();
  s.fake.api.tabs.onActivated.fire({ tabId: 11, windowId: 1 });
  s.tick();
  s.fake.api.windows.onFocusChanged.fire(-1);
  release();
  await s.companion.idle();
  assert.deepEqual(s.reports().slice(1).map((m) => [m.type, m.at]), [['tab', 1010], ['blur', 1020]]);
});

for (const [allowed, expected] of [
  [false, { type: 'blur', at: 1000 }],
  [true, { type: 'tab', url: 'https://secret.example/', title: 'Private', at: 1000, focused: true }],
]) {
  test(`a private window is reported ${allowed ? 'when' : 'only when'} the user allowed the extension there`, async () => {
    const fake = createFakeBrowser({ incognitoAllowed: allowed });
    fake.addWindow(3, { focused: true, incognito: true });
    fake.addTab(31, 3, 'https://secret.example/', 'Private');
    const companion = createCompanion(fake.api, { now: () => 1000, navigator: {} });
    await companion.start();
    assert.deepEqual(fake.ports[0].sent.filter((m) => m.type !== 'hello'), [expected]);
  });
}

test('a close request closes the last focused window\'s active tab and says so', async () => {
  const s = setup();
  await s.companion.start();
  s.fake.focus(-1);
  s.fake.api.windows.onFocusChanged.fire(-1);
  // The request comes while Quorvin, not the browser, has the focus.
  await s.fake.ports[0].onMessage.listeners[0]({ type: 'close-tab', id: 7 });
  assert.equal(s.fake.hasTab(11), false);
  assert.equal(s.fake.hasTab(12), true);
  assert.deepEqual(s.sent().at(-1), { type: 'closed', id: 7, ok: true });
});

test('a close request with no tab to close, or a private tab not allowed, answers no', async () => {
  const fake = createFakeBrowser({ incognitoAllowed: false });
  fake.addWindow(3, { focused: true, incognito: true });
  fake.addTab(31, 3, 'https://secret.example/', 'Private');
  const companion = createCompanion(fake.api, { now: () => 1, navigator: {} });
  await companion.start();
  await fake.ports[0].onMessage.listeners[0]({ type: 'close-tab', id: 1 });
  assert.equal(fake.hasTab(31), true);
  await fake.api.tabs.remove(31);
  await fake.ports[0].onMessage.listeners[0]({ type: 'close-tab', id: 2 });
  assert.deepEqual(fake.ports[0].sent.filter((m) => m.type === 'closed'), [
    { type: 'closed', id: 1, ok: false },
    { type: 'closed', id: 2, ok: false },
  ]);
});

test('after the host goes away the next event connects again and says hello first', async () => {
  const s = setup();
  await s.companion.start();
  s.fake.ports[0].onDisconnect.fire();
  s.tick();
  s.fake.api.tabs.onUpdated.fire(11, { title: 'Renamed' }, { ...s.fake.tab(11), title: 'Renamed' });
  await s.companion.idle();
  assert.equal(s.fake.ports.length, 2);
  assert.deepEqual(s.fake.ports[1].sent.map((m) => m.type), ['hello', 'tab']);
});

test('the brand comes from the browser', async () => {
  const cases = [
    [{ runtime: { getBrowserInfo: async () => ({ name: 'Firefox' }) } }, {}, 'Firefox'],
    [{ runtime: {} }, { userAgentData: { brands: [{ brand: 'Not)A;Brand' }, { brand: 'Chromium' }, { brand: 'Google Chrome' }] } }, 'Google Chrome'],
    [{ runtime: {} }, { userAgentData: { brands: [{ brand: 'Chromium' }, { brand: 'Not_A Brand' }] } }, 'Chromium'],
    [{ runtime: {} }, {}, ''],
  ];
  for (const [api, nav, expected] of cases) assert.equal(await detectBrand(api, nav), expected);
});
