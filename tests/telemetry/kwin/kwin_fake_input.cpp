// Counts as user input under a headless KWin, which has no input devices:
// moves the pointer once through KWin's fake-input protocol and exits.
// KWin offers that protocol only to programs whose desktop entry asks for it
// (X-KDE-Wayland-Interfaces), which scripts/with-kwin --fake-input writes.
// Exit status 0 when the motion was sent, 2 when KWin offered no fake input.
#include <cstdint>
#include <cstring>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

namespace {

struct Globals {
  org_kde_kwin_fake_input* fake_input = nullptr;
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
    globals->fake_input =
        static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 1));
  }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry{on_global, on_global_remove};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return 1;
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &globals);
  if (wl_display_roundtrip(display) < 0) return 1;
  if (globals.fake_input == nullptr) return 2;
  org_kde_kwin_fake_input_authenticate(globals.fake_input, "Quorvin tests", "idle time tests");
  org_kde_kwin_fake_input_pointer_motion(globals.fake_input, wl_fixed_from_int(5), wl_fixed_from_int(5));
  const bool sent = wl_display_roundtrip(display) >= 0;
  org_kde_kwin_fake_input_destroy(globals.fake_input);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return sent ? 0 : 1;
}
