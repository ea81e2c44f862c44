// The page the desktop-integration tests load in place of the UI bundle. It
// plays the controller's part of the shell protocol with real commands:
//  - reports "idle" at load, "session" once it started one;
//  - "shell:capture": focuses its input; Enter parks the text with
//    add_parking_lot_item and reports the capture done;
//  - "shell:tray-action" start-session: stores a recovery snapshot and starts
//    the activity monitor, as a real session start does;
//  - "shell:quit-requested": stores a fresh snapshot, then answers quitReady.
// Everything it sees and does is logged to the console, which the program
// forwards to its stdout for the test to read.
(function () {
  const log = (...parts) => console.log('[TestPage]', ...parts);
  const post = (channel, message) => window.webkit.messageHandlers[channel].postMessage(message);
  const unwrap = (text) => {
    const reply = typeof text === 'string' ? JSON.parse(text) : text;
    if (reply && 'error' in reply) throw new Error(reply.error);
    return reply ? reply.ok : undefined;
  };
  const invoke = (cmd, args) => post('quorvin', { cmd, args }).then(unwrap);
  const desktop = (args) => post('quorvinShell', { op: 'desktop', ...args }).then(unwrap);

  let session = null;

  function snapshot(elapsedSeconds) {
    return {
      sessionId: session.id,
      startedAt: session.startedAt,
      plannedDurationMinutes: 25,
      mode: 'Flow',
      intention: 'desktop test',
      elapsedSeconds,
      bandwidthAtPause: 80,
      whitelistedApps: ['XTerm'],
      whitelistedTabs: [],
    };
  }

  async function startSession() {
    session = { id: '5b9f3f0e-2a4d-4f5e-9c1b-7d3e2a1f0c11', startedAt: new Date().toISOString() };
    await invoke('save_recovery_data', { data: snapshot(0) });
    await invoke('start_telemetry_monitor', {
      sessionId: session.id,
      whitelistedApps: ['XTerm'],
      whitelistedDomains: [],
    });
    const reply = await desktop({ state: 'session' });
    log('session started', JSON.stringify(reply));
  }

  const handlers = {
    'shell:capture': () => {
      const input = document.getElementById('thought');
      input.focus();
      log('capture: input focused', document.activeElement === input);
    },
    'shell:tray-action': (payload) => {
      if (payload.action === 'start-session') startSession().catch((e) => log('session failed', String(e)));
      if (payload.action === 'parking-lot') document.getElementById('thought').focus();
    },
    'shell:quit-requested': async () => {
      await invoke('save_recovery_data', { data: snapshot(42) });
      log('snapshot saved for quit');
      await desktop({ quitReady: true });
    },
  };

  window.__quorvinDispatchEvent = (name, payload) => {
    log('event', name, JSON.stringify(payload));
    const handler = handlers[name];
    if (handler) Promise.resolve(handler(payload)).catch((e) => log('handler failed', name, String(e)));
  };

  window.addEventListener('DOMContentLoaded', () => {
    const input = document.getElementById('thought');
    input.addEventListener('keydown', async (event) => {
      if (event.key === 'Escape') {
        await desktop({ capture: 'cancelled' });
        return;
      }
      if (event.key !== 'Enter') return;
      const text = input.value.trim();
      if (!text) return;
      input.value = '';
      await invoke('add_parking_lot_item', { text });
      log('parked', text);
      await desktop({ capture: 'done' });
    });
    desktop({ state: 'idle' }).then(
      (reply) => log('ready', JSON.stringify(reply)),
      (error) => log('desktop operation failed', String(error)),
    );
  });
})();
