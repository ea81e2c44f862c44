#include "support/platform.h"

#include <cstdlib>
#include <string_view>

namespace quorvin {

std::string detect_platform() {
#ifdef __APPLE__
  return "macos";
#else
  const char* session = std::getenv("XDG_SESSION_TYPE");
  if (session != nullptr && std::string_view(session) == "wayland") return "linux-wayland";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  if (wayland != nullptr && *wayland != '\0' && (x11 == nullptr || *x11 == '\0')) {
    return "linux-wayland";
  }
  return "linux-x11";
#endif
}

}  // namespace quorvin
