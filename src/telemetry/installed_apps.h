#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "telemetry/platform/process_runner.h"

namespace quorvin::telemetry {

// One application found on disk, as the session setup lists it.
struct InstalledApp {
  std::string name;
  std::string identifier;
  std::string path;
  std::optional<std::string> category;
  bool is_browser = false;
};

void to_json(Json& json, const InstalledApp& app);

// True for the identifiers of known browsers (bundle ids on macOS; on Linux
// also desktop ids of the same browsers).
bool is_known_browser(const std::optional<std::string>& identifier);

// A rough category from the name's keywords; "browser" for a known browser.
std::optional<std::string> categorize_app(const std::string& name, const std::optional<std::string>& identifier);

// Sorts by the lower-cased name, bytewise, keeping scan order among ties.
void sort_installed_apps(std::vector<InstalledApp>& apps);

// macOS: the bundle identifier through mdls; nothing on failure or "(null)".
std::optional<std::string> get_bundle_id_macos(ProcessRunner& runner, const std::filesystem::path& bundle);

// macOS: the ".app" bundles directly inside `folders` (normally /Applications
// and ~/Applications).
std::vector<InstalledApp> scan_macos_apps(ProcessRunner& runner, const std::vector<std::filesystem::path>& folders);
std::vector<std::filesystem::path> macos_app_folders();

// Linux: the visible XDG application entries of `dirs`.
std::vector<InstalledApp> scan_linux_apps(const std::vector<std::filesystem::path>& dirs);

// The installed applications of `platform`, sorted.
std::vector<InstalledApp> get_installed_apps(const std::string& platform, ProcessRunner& runner);

}  // namespace quorvin::telemetry
