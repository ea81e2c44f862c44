'use strict';
// The companion's logic. It reads no browser global: the browser's extension
// API comes in as `api`, so tests drive it with a fake one.
//
// It tells the native host one thing: the address and title of the active tab
// of the focused browser window, each time that changes (a tab is activated,
// the active tab navigates or retitles, a window gains or loses the focus).
// It keeps nothing: no history, no storage. Private windows are reported only
// when the user allowed the extension in them.

const HOST_NAME = 'app.quorvin.browser_host';

/** The browser's own name, for the program's log and for telling browsers apart. */
async function detectBrand(api, nav) {
  try {
    if (api.runtime && typeof api.runtime.getBrowserInfo === 'function') {
      const info = await api.runtime.getBrowserInfo();
      if (info && info.name) return info.name;
    }
  } catch (_) {
    // Not a browser that answers getBrowserInfo.
  }
  const brands = (nav && nav.userAgentData && nav.userAgentData.brands) || [];
  const named = brands.map((b) => b.brand).filter((b) => b && b !== 'Chromium' && !/not.a.brand/i.test(b));
  if (named.length > 0) return named[0];
  return brands.some((b) => b.brand === 'Chromium') ? 'Chromium' : '';
}

function createCompanion(api, options = {}) {
  const now = options.now || (() => Date.now());
  const NONE = api.windows.WINDOW_ID_NONE;
  let port = null;
  let brand = null;
  let focusedWindowId = NONE;
  // Messages leave in the order their events happened, whatever the order
  // the browser's answers come back in.
  let queue = Promise.resolve();

  function connect() {
    if (port) return port;
    try {
      port = api.runtime.connectNative(HOST_NAME);
    } catch (_) {
      port = null;
      return null;
    }
    port.onMessage.addListener(onHostMessage);
    port.onDisconnect.addListener(() => {
      // Quorvin's host is not installed, or ended: the next event tries again.
      port = null;
    });
    port.postMessage({ type: 'hello', brand: brand || '' });
    return port;
  }

  function post(message) {
    const target = connect();
    if (!target) return;
    try {
      target.postMessage(message);
    } catch (_) {
      port = null;
    }
  }

  function inOrder(task) {
    queue = queue.then(task).catch(() => {});
    return queue;
  }

  async function mayReport(tab) {
    if (!tab.incognito) return true;
    try {
      return await api.extension.isAllowedIncognitoAccess();
    } catch (_) {
      return false;
    }
  }

  // `at` is taken when the event happens, so the program can order this
  // report against a focus change that overtook it.
  async function reportTab(tab, at, focused) {
    if (!tab) return;
    if (!(await mayReport(tab))) {
      post({ type: 'blur', at });
      return;
    }
    post({ type: 'tab', url: tab.url || tab.pendingUrl || '', title: tab.title || '', at, focused });
  }

  async function activeTabOf(windowId) {
    const tabs = await api.tabs.query({ active: true, windowId });
    return tabs[0];
  }

  function onActivated(info) {
    if (info.windowId !== focusedWindowId) return;
    const at = now();
    inOrder(async () => reportTab(await api.tabs.get(info.tabId), at, false));
  }

  function onUpdated(_tabId, change, tab) {
    if (!('url' in change) && !('title' in change)) return;
    if (!tab.active || tab.windowId !== focusedWindowId) return;
    const at = now();
    inOrder(() => reportTab(tab, at, false));
  }

  function onFocusChanged(windowId) {
    focusedWindowId = windowId;
    const at = now();
    if (windowId === NONE) {
      inOrder(async () => post({ type: 'blur', at }));
      return;
    }
    inOrder(async () => reportTab(await activeTabOf(windowId), at, true));
  }

  async function onHostMessage(message) {
    if (!message || typeof message !== 'object') return;
    if (message.type !== 'close-tab') return;
    let ok = false;
    try {
      const tabs = await api.tabs.query({ active: true, lastFocusedWindow: true });
      const tab = tabs[0];
      if (tab && (await mayReport(tab))) {
        await api.tabs.remove(tab.id);
        ok = true;
      }
    } catch (_) {
      ok = false;
    }
    post({ type: 'closed', id: message.id, ok });
  }

  api.tabs.onActivated.addListener(onActivated);
  api.tabs.onUpdated.addListener(onUpdated);
  api.windows.onFocusChanged.addListener(onFocusChanged);

  /** Connects and reports the focused window's tab, as at a browser's start. */
  async function start() {
    brand = await detectBrand(api, options.navigator);
    connect();
    const at = now();
    let focused = null;
    try {
      focused = await api.windows.getLastFocused();
    } catch (_) {
      focused = null;
    }
    if (focused && focused.focused) {
      focusedWindowId = focused.id;
      return inOrder(async () => reportTab(await activeTabOf(focused.id), at, true));
    }
    return inOrder(async () => post({ type: 'blur', at }));
  }

  return { start, idle: () => queue };
}

if (typeof module !== 'undefined' && module.exports) {
  module.exports = { createCompanion, detectBrand, HOST_NAME };
}
