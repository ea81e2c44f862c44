#pragma once

#include <string>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace quorvin {

// Every JSON value that crosses the bridge keeps the key order its record defines.
using Json = nlohmann::ordered_json;

// A command answers a JSON value or a human-readable error string.
using Result = tl::expected<Json, std::string>;

// Operations that only succeed or fail with a message.
using Status = tl::expected<void, std::string>;

inline tl::unexpected<std::string> fail(std::string message) {
  return tl::unexpected<std::string>(std::move(message));
}

}  // namespace quorvin
