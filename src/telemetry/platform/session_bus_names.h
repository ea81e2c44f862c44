#pragma once

#include <chrono>
#include <set>
#include <string>

namespace quorvin::telemetry {

// The names on this user's session bus, from one ListNames call on a private
// connection closed again at once. Empty when there is no session bus (no
// DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus; a bus is never
// launched for the question) or it did not answer within `timeout`.
std::set<std::string> session_bus_names(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

}  // namespace quorvin::telemetry
