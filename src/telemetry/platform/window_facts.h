#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvin::telemetry {

// What a desktop tells about one top-level window; any of it may be missing
// (a window can vanish between two requests).
struct WindowFacts {
  std::uint32_t window = 0;
  std::optional<std::string> title;     // trimmed, valid UTF-8, never empty
  std::optional<std::string> instance;  // WM_CLASS instance name
  std::optional<std::string> wm_class;  // WM_CLASS class name
  std::optional<std::uint32_t> pid;     // _NET_WM_PID
};

}  // namespace quorvin::telemetry
