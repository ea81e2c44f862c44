'use strict';
// Chromium runs this as the service worker and loads the logic with
// importScripts; Firefox lists both files as background scripts.
if (typeof createCompanion === 'undefined' && typeof importScripts === 'function') {
  importScripts('companion.js');
}

createCompanion(globalThis.browser || globalThis.chrome, { navigator: globalThis.navigator }).start();
