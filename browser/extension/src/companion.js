'use strict';
// The companion's logic. It reads no browser global: the browser's extension
// API comes in as `api`, so tests drive it with a fake one.
//
// It tells the native host one thing: the address and title of the active tab
// of the focused browser window (with the tab's and window's ids, so the
// program can ask for that tab back), each time that changes (a tab is
// activated, the active tab navigates or retitles, a window gains or loses the
// focus). It keeps nothing: no history, no storage. Private windows are
// reported only when the user allowed the extension in them.
//
// The host may ask it to close the active tab ("close-tab") or to bring a tab
// it reported to the front ("activate-tab").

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

// How often to ask which window has the focus while the stored answer is
// "none" (see refocus).
const REFOCUS_POLL_MS = 2000;

function createCompanion(api, options = {}) {
  const now = options.now || (() => Date.now());
  const every =
    options.every ||
    ((ms, task) => {
      const timer = setInterval(task, ms);
      return () => clearInterval(timer);
    });
  const NONE = api.windows.WINDOW_ID_NONE;
  let port = null;
  let brand = null;
  let focusedWindowId = NONE;
  let stopPolling = null;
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
    post({
      type: 'tab',
      url: tab.url || tab.pendingUrl || '',
      title: tab.title || '',
      at,
      focused,
      tabId: tab.id,
      windowId: tab.windowId,
    });
  }

  async function activeTabOf(windowId) {
    const tabs = await api.tabs.query({ active: true, windowId });
    return tabs[0];
  }

  // Chromium says "no window focused" when its window is minimised, and after
  // the window is restored it does not say again which one has the focus:
  // without asking, every later event would look like one of a window in the
  // background and nothing more would be reported. So while the stored focus
  // is none, any event (and a slow poll) asks which window was focused last.
  function setFocused(windowId) {
    focusedWindowId = windowId;
    if (windowId === NONE) {
      if (!stopPolling) stopPolling = every(REFOCUS_POLL_MS, () => refocusIfNone());
    } else if (stopPolling) {
      stopPolling();
      stopPolling = null;
    }
  }

  function refocusIfNone() {
    if (focusedWindowId !== NONE) return queue;
    const at = now();
    return inOrder(async () => {
      let window = null;
      try {
        window = await api.windows.getLastFocused();
      } catch (_) {
        return;
      }
      // A focus change that came while the browser answered says more.
      if (focusedWindowId !== NONE || !window || !window.focused || window.id === NONE) return;
      setFocused(window.id);
      await reportTab(await activeTabOf(window.id), at, true);
    });
  }

  function onActivated(info) {
    if (focusedWindowId === NONE) {
      refocusIfNone();
      return;
    }
    if (info.windowId !== focusedWindowId) return;
    const at = now();
    inOrder(async () => reportTab(await api.tabs.get(info.tabId), at, false));
  }

  function onUpdated(_tabId, change, tab) {
    if (!('url' in change) && !('title' in change)) return;
    if (focusedWindowId === NONE) {
      refocusIfNone();
      return;
    }
    if (!tab.active || tab.windowId !== focusedWindowId) return;
    const at = now();
    inOrder(() => reportTab(tab, at, false));
  }

  function onFocusChanged(windowId) {
    setFocused(windowId);
    const at = now();
    if (windowId === NONE) {
      inOrder(async () => post({ type: 'blur', at }));
      return;
    }
    inOrder(async () => reportTab(await activeTabOf(windowId), at, true));
  }

  async function onHostMessage(message) {
    if (!message || typeof message !== 'object') return;
    if (message.type === 'activate-tab') return activateTab(message);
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

  // Brings a tab this companion reported to the front of its window, and the
  // window to the front of the desktop.
  async function activateTab(message) {
    let ok = false;
    try {
      const tab = Number.isInteger(message.tabId) ? await api.tabs.get(message.tabId) : null;
      if (tab && (await mayReport(tab))) {
        await api.tabs.update(tab.id, { active: true });
        const window = await api.windows.get(tab.windowId);
        // A minimised window cannot take the focus; it is restored first.
        const change = window && window.state === 'minimized' ? { state: 'normal', focused: true } : { focused: true };
        await api.windows.update(tab.windowId, change);
        ok = true;
      }
    } catch (_) {
      ok = false;
    }
    post({ type: 'activated', id: message.id, ok });
  }

  api.tabs.onActivated.addListener(onActivated);
  api.tabs.onUpdated.addListener(onUpdated);
  api.windows.onFocusChanged.addListener(onFocusChanged);
  // Not every browser has these (Firefox has no onBoundsChanged); a restored
  // or new window is a moment to ask again.
  for (const event of [api.windows.onBoundsChanged, api.windows.onCreated]) {
    if (event && typeof event.addListener === 'function') event.addListener(() => refocusIfNone());
  }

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
      setFocused(focused.id);
      return inOrder(async () => reportTab(await activeTabOf(focused.id), at, true));
    }
    setFocused(NONE);
    return inOrder(async () => post({ type: 'blur', at }));
  }

  return { start, idle: () => queue };
}

if (typeof module !== 'undefined' && module.exports) {
  module.exports = { createCompanion, detectBrand, HOST_NAME };
}
