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
      async getLastFocused() {
        return lastFocused === null ? { id: 99, focused: false } : { id: lastFocused, focused: windows.get(lastFocused).focused };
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
    },
  };

  return {
    api,
    ports,
    addWindow(id, { focused = false, incognito = false } = {}) {
      windows.set(id, { id, focused, incognito });
      if (focused) lastFocused = id;
    },
    addTab(id, windowId, url, title, { active = true } = {}) {
      const incognito = windows.get(windowId).incognito;
      tabs.set(id, { id, windowId, url, title, active, incognito });
      return tabs.get(id);
    },
    tab: (id) => tabs.get(id),
    hasTab: (id) => tabs.has(id),
    focus(windowId) {
      for (const w of windows.values()) w.focused = w.id === windowId;
      if (windowId !== -1) lastFocused = windowId;
    },
    holdNextTabGet() {
      let release;
      gates.push(new Promise((resolve) => (release = resolve)));
      return release;
    },
  };
}

module.exports = { createFakeBrowser };
