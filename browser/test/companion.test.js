'use strict';
// The companion's logic against a fake browser: what it reports, when, and
// what it does with a close request.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createCompanion, detectBrand, HOST_NAME } = require('../extension/src/companion.js');
const { createFakeBrowser } = require('./fake_browser.js');

// The companion's repeating timer, run by hand.
function fakeTimers() {
  const timers = [];
  return {
    every(ms, task) {
      const timer = { ms, task, live: true };
      timers.push(timer);
      return () => (timer.live = false);
    },
    live: () => timers.filter((t) => t.live),
    fire: () => timers.filter((t) => t.live).forEach((t) => t.task()),
  };
}

function setup({ incognitoAllowed = false, focused = true } = {}) {
  const fake = createFakeBrowser({ incognitoAllowed });
  const timers = fakeTimers();
  let clock = 1000;
  fake.addWindow(1, { focused });
  fake.addTab(11, 1, 'https://github.com/quorvin', 'Quorvin on GitHub');
  fake.addTab(12, 1, 'https://www.youtube.com/watch?v=1', 'Cat video', { active: false });
  const companion = createCompanion(fake.api, {
    now: () => clock,
    every: timers.every,
    navigator: { userAgentData: { brands: [{ brand: 'Chromium' }, { brand: 'Not=A?Brand' }] } },
  });
  return {
    fake,
    companion,
    timers,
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
    { type: 'tab', url: 'https://github.com/quorvin', title: 'Quorvin on GitHub', at: 1000, focused: true, tabId: 11, windowId: 1 },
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
    { type: 'tab', url: 'https://www.youtube.com/watch?v=1', title: 'Cat video', at: 1010, focused: false, tabId: 12, windowId: 1 },
    { type: 'tab', url: 'https://www.youtube.com/watch?v=1', title: 'Dog video', at: 1020, focused: false, tabId: 12, windowId: 1 },
    { type: 'tab', url: 'https://news.example/', title: 'News', at: 1020, focused: false, tabId: 12, windowId: 1 },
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
    { type: 'tab', url: 'https://docs.example/', title: 'Docs', at: 1020, focused: true, tabId: 21, windowId: 2 },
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
  [true, { type: 'tab', url: 'https://secret.example/', title: 'Private', at: 1000, focused: true, tabId: 31, windowId: 3 }],
]) {
  test(`a private window is reported ${allowed ? 'when' : 'only when'} the user allowed the extension there`, async () => {
    const fake = createFakeBrowser({ incognitoAllowed: allowed });
    fake.addWindow(3, { focused: true, incognito: true });
    fake.addTab(31, 3, 'https://secret.example/', 'Private');
    const companion = createCompanion(fake.api, { now: () => 1000, every: fakeTimers().every, navigator: {} });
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
  const companion = createCompanion(fake.api, { now: () => 1, every: fakeTimers().every, navigator: {} });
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

// Chromium on minimise: focus goes to "none"; on restore it fires no focus
// change at all, only the tab events that follow.
const restoredEvents = [
  ['a tab is activated', (s) => {
    s.fake.tab(11).active = false;
    s.fake.tab(12).active = true;
    s.fake.api.tabs.onActivated.fire({ tabId: 12, windowId: 1 });
  }, 'https://www.youtube.com/watch?v=1'],
  ['the active tab navigates', (s) => {
    s.fake.tab(11).url = 'https://github.com/quorvin/issues';
    s.fake.api.tabs.onUpdated.fire(11, { url: s.fake.tab(11).url }, { ...s.fake.tab(11) });
  }, 'https://github.com/quorvin/issues'],
  ['the window reports new bounds', (s) => s.fake.api.windows.onBoundsChanged.fire({ id: 1 }), 'https://github.com/quorvin'],
  ['nothing happens but time passes', (s) => s.timers.fire(), 'https://github.com/quorvin'],
];
for (const [what, fire, url] of restoredEvents) {
  test(`after a minimise and a restore without a focus event, reporting resumes when ${what}`, async () => {
    const s = setup();
    await s.companion.start();
    s.tick();
    s.fake.minimise(1);
    s.fake.api.windows.onFocusChanged.fire(-1);
    await s.companion.idle();
    s.tick();
    s.fake.restore(1);
    fire(s);
    await s.companion.idle();
    assert.deepEqual(s.reports().slice(1).map((m) => [m.type, m.url, m.focused]), [
      ['blur', undefined, undefined],
      ['tab', url, true],
    ]);
    // And from then on the window's own events count again, without asking.
    s.tick();
    s.fake.api.tabs.onUpdated.fire(11, { title: 'Later' }, { ...s.fake.tab(11), title: 'Later', active: true });
    await s.companion.idle();
    assert.deepEqual(s.reports().at(-1).title, 'Later');
    assert.equal(s.timers.live().length, 0, 'the poll stops once a window has the focus');
  });
}

test('while the browser stays in the background its events report nothing', async () => {
  const s = setup();
  await s.companion.start();
  s.fake.minimise(1);
  s.fake.api.windows.onFocusChanged.fire(-1);
  await s.companion.idle();
  const before = s.reports().length;
  s.fake.api.tabs.onUpdated.fire(11, { title: '(1) Inbox' }, { ...s.fake.tab(11), title: '(1) Inbox' });
  s.fake.api.windows.onCreated.fire({ id: 5 });
  s.timers.fire();
  await s.companion.idle();
  assert.equal(s.reports().length, before);
});

test('a restore that does say so (Firefox) is reported once', async () => {
  const s = setup();
  await s.companion.start();
  s.fake.minimise(1);
  s.fake.api.windows.onFocusChanged.fire(-1);
  s.fake.restore(1);
  s.fake.api.windows.onFocusChanged.fire(1);
  s.fake.api.windows.onBoundsChanged.fire({ id: 1 });
  await s.companion.idle();
  assert.deepEqual(s.reports().slice(1).map((m) => m.type), ['blur', 'tab']);
});

test('an activate request brings a reported tab and its window to the front and says so', async () => {
  const s = setup();
  s.fake.addWindow(2);
  s.fake.addTab(21, 2, 'https://docs.example/', 'Docs');
  s.fake.addTab(22, 2, 'https://www.youtube.com/', 'YouTube', { active: false });
  await s.companion.start();
  s.fake.minimise(2);
  await s.fake.ports[0].onMessage.listeners[0]({ type: 'activate-tab', id: 4, tabId: 22 });
  assert.equal(s.fake.tab(22).active, true);
  assert.equal(s.fake.tab(21).active, false);
  assert.equal(s.fake.window(2).state, 'normal');
  assert.equal(s.fake.window(2).focused, true);
  assert.deepEqual(s.sent().at(-1), { type: 'activated', id: 4, ok: true });
});

test('an activate request for a tab that is gone, a private tab not allowed, or no tab id answers no', async () => {
  const fake = createFakeBrowser({ incognitoAllowed: false });
  fake.addWindow(3, { focused: true, incognito: true });
  fake.addTab(31, 3, 'https://secret.example/', 'Private', { active: false });
  const companion = createCompanion(fake.api, { now: () => 1, every: fakeTimers().every, navigator: {} });
  await companion.start();
  const ask = fake.ports[0].onMessage.listeners[0];
  await ask({ type: 'activate-tab', id: 1, tabId: 31 });
  await ask({ type: 'activate-tab', id: 2, tabId: 77 });
  await ask({ type: 'activate-tab', id: 3 });
  assert.equal(fake.tab(31).active, false);
  assert.deepEqual(fake.updates, []);
  assert.deepEqual(fake.ports[0].sent.filter((m) => m.type === 'activated'), [
    { type: 'activated', id: 1, ok: false },
    { type: 'activated', id: 2, ok: false },
    { type: 'activated', id: 3, ok: false },
  ]);
});
