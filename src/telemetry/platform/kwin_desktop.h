#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace quorvin::telemetry {

// One window as KWin's scripting describes it.
struct KWinWindow {
  // KWin's internal id of the window ("{uuid}"), never reused: two windows of
  // one application are two handles.
  std::string handle;
  std::optional<std::string> resource_class;  // the Wayland app id, or WM_CLASS's class
  std::optional<std::string> resource_name;   // WM_CLASS's instance, or the program
  std::optional<std::string> caption;         // trimmed, never empty
  std::optional<std::string> desktop_file;    // KWin's own guess of the desktop entry
  std::optional<std::uint32_t> pid;
  bool minimized = false;
};

// What the script did with a command.
struct KWinCommandOutcome {
  bool found = false;      // the window still existed
  bool minimized = false;  // its minimised state afterwards
  bool active = false;     // whether it was the active window afterwards
};

struct KWinWatchOptions {
  // The watch script KWin loads; see kwin_watch_script().
  std::filesystem::path script;
  // The name KWin keeps the script under.
  std::string plugin_name = "quorvin-watch";
  // How long the script may take to send its first report once started.
  std::chrono::milliseconds first_report_timeout{5000};
  // The bus address; "" means the session bus.
  std::string bus_address;
};

// The well-known name, object and interface the watch script calls.
inline constexpr const char* kKWinWatchService = "app.quorvin.KWinWatch";
inline constexpr const char* kKWinWatchPath = "/app/quorvin/KWinWatch";
inline constexpr const char* kKWinWatchInterface = "app.quorvin.KWinWatch";

// The program's own D-Bus object on the session bus that KWin's scripting
// reports to, and the watch script it has KWin load: the script pushes every
// activation, caption change, new, closed and minimised window as a whole
// list. Windows are acted on by one-shot scripts loaded the same way, each
// reporting what KWin did.
// Calls are taken from KWin's own connection (the owner of org.kde.KWin) only.
// The bus is served on a thread of its own; only kwin_desktop.cpp includes
// GLib headers.
class KWinDesktop {
 public:
  // Claims the service name, loads the script into KWin and starts it, and
  // waits for its first report. The error is a sentence for the user naming
  // the file and what KWin answered.
  static tl::expected<std::shared_ptr<KWinDesktop>, std::string> connect(const KWinWatchOptions& options);
  // Unloads the script from KWin and leaves the bus.
  ~KWinDesktop();
  KWinDesktop(const KWinDesktop&) = delete;
  KWinDesktop& operator=(const KWinDesktop&) = delete;

  // The active application window, if any.
  std::optional<KWinWindow> active() const;
  // Every application window, the one most recently active first.
  std::vector<KWinWindow> windows() const;
  // 5 or 6, as the script reported.
  int kwin_version() const;
  // False once KWin left the bus or the connection broke.
  bool healthy() const;
  // Calls from other peers that were turned away.
  std::uint64_t refused_calls() const;

  // Calls `changed` from the bus thread whenever another window became the
  // active one or the active one changed its names or caption (not when
  // nothing is active: a sample has nothing to report then), and when KWin
  // leaves, until the handle is dropped.
  std::shared_ptr<void> watch(std::function<void()> changed);

  // Has the script activate or minimise a window and waits for what it did.
  tl::expected<KWinCommandOutcome, std::string> activate(const std::string& handle, std::chrono::milliseconds timeout);
  tl::expected<KWinCommandOutcome, std::string> minimize(const std::string& handle, std::chrono::milliseconds timeout);

  struct Impl;

 private:
  explicit KWinDesktop(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// Where the watch script is: next to the program (a build tree), else in the
// installation's share/quorvin/kwin. When neither exists, the installed path
// (so that the explanation names where it should be).
std::filesystem::path kwin_watch_script();

}  // namespace quorvin::telemetry
