#pragma once

#include <webkit2/webkit2.h>

namespace quorvin::shell {

// Forwards the page's console to the program's own streams, one line per
// call: log, info and debug to standard output, warn and error (and uncaught
// errors, rejected promises, blocked resources) to standard error, the same
// split the native side's log lines use. WebKit's own console switch is not
// used: it writes to the web process's standard error, and not at all for some
// sessions.
void forward_console(WebKitUserContentManager* content);

}  // namespace quorvin::shell
