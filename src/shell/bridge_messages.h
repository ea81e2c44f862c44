#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/command_registry.h"
#include "bridge/result.h"
#include "support/window_host.h"

namespace quorvin::shell {

// One command call as the page posts it: {"cmd": "<name>", "args": {...}}.
struct CommandCall {
  std::string cmd;
  Json args;
};

// Reads a command call from the page's message. `args` may be absent or null
// (a command without parameters); its shape is the registry's business.
tl::expected<CommandCall, std::string> parse_command_message(const Json& message);

// The answer the page's promise receives: {"ok": <value>} or {"error": "<text>"}.
Json reply_for(const Result& result);

// The JSON text of a reply, safe to hand to any JavaScript parser: non-ASCII is
// escaped and invalid UTF-8 replaced rather than thrown on.
std::string to_wire(const Json& value);
// {"ok": <json_text>} for a value that is already JSON text.
std::string ok_wire(std::string_view json_text);
// The reply to a command as the page receives it.
std::string wire_for(const tl::expected<bridge::Answer, std::string>& answer);

// True for an absolute https address with a host.
bool is_https_url(const std::string& url);

// Performs one shell operation posted on the page's shell channel:
// {"op": "setAlwaysOnTop", "onTop": bool} or {"op": "openExternal", "url": "https://..."}.
// `window` may be null (no window yet); `open_uri` hands an address to the
// system's default handler.
Json handle_shell_message(const Json& message, WindowHost* window,
                          const std::function<Status(const std::string& url)>& open_uri);

}  // namespace quorvin::shell
