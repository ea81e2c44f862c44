#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace quorvin::telemetry {

// One window as Quorvin's GNOME Shell extension describes it.
struct GnomeWindow {
  // The shell's id for the window (MetaWindow's), never reused while the
  // shell runs: two windows of one application are two handles.
  std::uint64_t handle = 0;
  std::optional<std::string> wm_class;          // a Wayland window's app id
  std::optional<std::string> app_id;            // its GApplication id, if any
  std::optional<std::string> sandboxed_app_id;  // the Flatpak id, if any
  std::optional<std::string> title;
  std::optional<std::uint32_t> pid;

  bool operator==(const GnomeWindow&) const = default;
};

// The extension's object, on the shell's own connection.
inline constexpr const char* kGnomeWatchPath = "/app/quorvin/ShellWatch";
inline constexpr const char* kGnomeWatchInterface = "app.quorvin.ShellWatch1";

// A private session-bus connection that follows Quorvin's GNOME Shell
// extension. The extension's signals are read on a thread of its own and
// accepted only from the connection that owns org.gnome.Shell, so no other
// program on the bus can make up a window in front; calls go to that same
// connection. When the shell restarts (a new log-in on X11, a crash) the new
// owner is asked again. Only gnome_shell_watch.cpp speaks D-Bus for it.
class GnomeShellWatch {
 public:
  // `bus_address` "" means this user's session bus.
  static tl::expected<std::shared_ptr<GnomeShellWatch>, std::string> connect(
      const std::string& bus_address = "", std::chrono::milliseconds first_answer = std::chrono::milliseconds(1000));
  ~GnomeShellWatch();
  GnomeShellWatch(const GnomeShellWatch&) = delete;
  GnomeShellWatch& operator=(const GnomeShellWatch&) = delete;

  // Whether org.gnome.Shell has an owner on the bus.
  bool shell_present() const;
  // Whether the shell answered the extension's calls or sent its signal
  // since it last appeared.
  bool extension_running() const;
  // The focused window, as the extension last reported it.
  std::optional<GnomeWindow> focused() const;
  // False once the bus connection closed.
  bool healthy() const;

  // Calls `changed` from the watch thread after every change of the focused
  // window, its title or class, or of the extension's presence, until the
  // handle is dropped.
  std::shared_ptr<void> watch(std::function<void()> changed);
  // Asks the shell again whether the extension runs (the answer lands on the
  // watch thread and calls the watchers); never blocks.
  void recheck();

  // The shell's user windows, the most recently used first.
  tl::expected<std::vector<GnomeWindow>, std::string> windows(std::chrono::milliseconds timeout);
  // Brings the window forward (leaving the overview, unminimising it); false
  // when it is gone.
  tl::expected<bool, std::string> activate(std::uint64_t handle, std::chrono::milliseconds timeout);
  // True when the shell reports the window minimised afterwards.
  tl::expected<bool, std::string> minimize(std::uint64_t handle, std::chrono::milliseconds timeout);
  // Milliseconds since the last input, from Mutter's idle monitor.
  tl::expected<std::uint64_t, std::string> idle_time_ms(std::chrono::milliseconds timeout);
  // The running shell's version ("43.9"), from its ShellVersion property.
  tl::expected<std::string, std::string> shell_version(std::chrono::milliseconds timeout);

  struct Impl;

 private:
  explicit GnomeShellWatch(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace quorvin::telemetry
