'use strict';
// A fake of the parts of the WebExtension API the companion uses: events the
// test fires by hand, tabs and windows it sets up, and native ports that
// record what the extension posts.

class FakeEvent {
  constructor() {
    this.listeners = [];
  }
  addListener(listener) {
    this.listeners.push(listener);
  }
  fire(...args) {
    for (const listener of this.listeners) listener(...args);
  }
}

class FakePort {
  constructor(name) {
    this.name = name;
    this.sent = [];
    this.onMessage = new FakeEvent();
    this.onDisconnect = new FakeEvent();
  }
  postMessage(message) {
    this.sent.push(structuredClone(message));
  }
}

function createFakeBrowser({ incognitoAllowed = false } = {}) {
  const tabs = new Map();
  const windows = new Map();
  const ports = [];
  let lastFocused = null;
  const gates = [];
  const updates = [];

  const api = {
    runtime: {
      connectNative(name) {
        const port = new FakePort(name);
        ports.push(port);
        return port;
      },
    },
    extension: {
      isAllowedIncognitoAccess: async () => incognitoAllowed,
    },
    windows: {
      WINDOW_ID_NONE: -1,
      onFocusChanged: new FakeEvent(),
      onBoundsChanged: new FakeEvent(),
      onCreated: new FakeEvent(),
      async getLastFocused() {
        return lastFocused === null ? { id: 99, focused: false } : { id: lastFocused, focused: windows.get(lastFocused).focused };
      },
      async get(id) {
        const window = windows.get(id);
        if (!window) throw new Error(`no window ${id}`);
        return { ...window };
      },
      async update(id, change) {
        const window = windows.get(id);
        if (!window) throw new Error(`no window ${id}`);
        if (change.focused && (change.state ?? window.state) === 'minimized') throw new Error('a minimised window cannot be focused');
        updates.push({ windowId: id, ...change });
        if (change.state) window.state = change.state;
        if (change.focused) {
          for (const w of windows.values()) w.focused = w.id === id;
          lastFocused = id;
        }
        return { ...window };
      },
    },
    tabs: {
      onActivated: new FakeEvent(),
      onUpdated: new FakeEvent(),
      async get(id) {
        // A test may hold this answer back to let a later event overtake it.
        if (gates.length > 0) await gates.shift();
        const tab = tabs.get(id);
        if (!tab) throw new Error(`no tab ${id}`);
        return { ...tab };
      },
      async query({ active, windowId, lastFocusedWindow }) {
        const wanted = lastFocusedWindow ? lastFocused : windowId;
        return [...tabs.values()].filter((t) => t.windowId === wanted && (!active || t.active)).map((t) => ({ ...t }));
      },
      async remove(id) {
        if (!tabs.delete(id)) throw new Error(`no tab ${id}`);
      },
      async update(id, change) {
        const tab = tabs.get(id);
        if (!tab) throw new Error(`no tab ${id}`);
        if (change.active) {
          for (const t of tabs.values()) if (t.windowId === tab.windowId) t.active = t.id === id;
        }
        updates.push({ tabId: id, ...change });
        return { ...tab };
      },
    },
  };

  return {
    api,
    ports,
    /** Every tabs.update and windows.update call, in order. */
    updates,
    addWindow(id, { focused = false, incognito = false } = {}) {
      windows.set(id, { id, focused, incognito, state: 'normal' });
      if (focused) lastFocused = id;
    },
    window: (id) => windows.get(id),
    addTab(id, windowId, url, title, { active = true } = {}) {
      const incognito = windows.get(windowId).incognito;
      tabs.set(id, { id, windowId, url, title, active, incognito });
      return tabs.get(id);
    },
    tab: (id) => tabs.get(id),
    hasTab: (id) => tabs.has(id),
    // Moves the focus without firing any event: the test fires what the
    // browser under test would.
    focus(windowId) {
      for (const w of windows.values()) w.focused = w.id === windowId;
      if (windowId !== -1) lastFocused = windowId;
    },
    minimise(windowId) {
      windows.get(windowId).state = 'minimized';
      this.focus(-1);
    },
    restore(windowId) {
      windows.get(windowId).state = 'normal';
      this.focus(windowId);
    },
    holdNextTabGet() {
      let release;
      gates.push(new Promise((resolve) => (release = resolve)));
      return release;
    },
  };
}

module.exports = { createFakeBrowser };
