#pragma once

#include <string>

namespace quorvin {

// The platform text the page sees: "macos", "linux-x11" or "linux-wayland".
// On Linux the desktop session type decides, since a Wayland session offers no
// portable way to learn which window is in front.
std::string detect_platform();

}  // namespace quorvin
