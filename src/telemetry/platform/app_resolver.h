#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/desktop_entries.h"
#include "telemetry/platform/process_runner.h"
#include "telemetry/platform/window_facts.h"

namespace quorvin::telemetry {

// The application a window belongs to, named as the installed-apps list names it.
struct ResolvedApp {
  std::string app_name;                  // the entry's Name, else the class, else "Unknown"
  std::optional<std::string> bundle_id;  // the desktop-file id when an entry matched
};

// Matches windows to desktop entries: by StartupWMClass, then by desktop-file
// id against the window class, then by executable. The entries are re-read
// when one of the application folders changes.
class AppResolver {
 public:
  // Finds the executable name of a process id; the default reads /proc.
  using ExeLookup = std::function<std::optional<std::string>(std::uint32_t pid)>;

  explicit AppResolver(std::vector<std::filesystem::path> dirs = application_dirs(), ExeLookup exe = nullptr);

  ResolvedApp resolve(const WindowFacts& facts);
  // Whether a window belongs to the application a user calls `name` (the name
  // the probe reports, the desktop id, or the window class; any case).
  bool matches(const WindowFacts& facts, const std::string& name);
  // The entry whose Name or id is `name` (any case), for launching it.
  std::optional<DesktopEntry> find_entry(const std::string& name);

 private:
  void refresh_if_changed();
  const DesktopEntry* match(const WindowFacts& facts);
  const DesktopEntry* match_cached(const WindowFacts& facts);

  std::vector<std::filesystem::path> dirs_;
  ExeLookup exe_;
  std::mutex mutex_;
  std::vector<std::filesystem::file_time_type> stamps_;
  bool loaded_ = false;
  std::vector<DesktopEntry> entries_;
  std::vector<std::string> programs_;  // exec_program of each entry
  // The monitor asks about the same window every tick; the answer only
  // changes with the window's class or process, or with the entries.
  using CacheKey = std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::uint32_t>>;
  std::map<CacheKey, const DesktopEntry*> cache_;
};

// The executable name of a running process, from /proc/<pid>/exe or its cmdline.
std::optional<std::string> proc_exe_name(std::uint32_t pid);

// What "focus_app" does on every desktop when the application has no window:
// start it from its desktop entry. True once started; false, with the reason
// logged, when there is no entry or it would not start.
bool launch_to_focus(AppResolver& resolver, ProcessRunner* runner, const std::string& app_name);

}  // namespace quorvin::telemetry
