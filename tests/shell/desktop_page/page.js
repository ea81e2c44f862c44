// The page the shell's desktop tests load in place of the UI bundle: it records
// events and command replies where the tests can read them.
window.__events = [];
window.__replies = [];
window.__quorvinDispatchEvent = (name, payload) => window.__events.push([name, payload]);
window.__post = (channel, message) =>
  window.webkit.messageHandlers[channel].postMessage(message).then(
    (reply) => window.__replies.push(typeof reply === 'string' ? JSON.parse(reply) : reply),
    (error) => window.__replies.push({ rejected: String(error) }),
  );
