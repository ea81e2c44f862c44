#pragma once

#include "test_bridge.h"

namespace httplib {
class Server;
}

namespace quorvin::telemetry {
class ScriptedMonitor;
}

namespace quorvin::testbridge {

// POST /__test/frontmost with an ActiveAppInfo-shaped body (or null for a
// failing probe) sets what the scripted probe's next samples return;
// POST /__test/tab with a BrowserTabInfo-shaped body (or null) sets the tab.
// Both answer {"ok": null}, 400 for a body of the wrong shape and 403 without
// the run's token.
void add_probe_endpoints(httplib::Server& server, telemetry::ScriptedMonitor& monitor, const Authorizer& authorized);

}  // namespace quorvin::testbridge
