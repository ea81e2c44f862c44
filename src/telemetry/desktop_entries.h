#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvin::telemetry {

// One application entry of the XDG desktop menu.
struct DesktopEntry {
  std::string id;  // desktop-file id, e.g. "org.gnome.Terminal.desktop"
  std::filesystem::path path;
  std::string name;
  std::string exec;
  std::optional<std::string> startup_wm_class;
  std::vector<std::string> categories;
  bool no_display = false;
  bool hidden = false;
  bool is_application = false;
};

// Parses the [Desktop Entry] group of a .desktop file; unlocalised keys only.
// Invalid UTF-8 is replaced, never trusted.
std::optional<DesktopEntry> parse_desktop_entry(const std::string& text, std::string id, std::filesystem::path path);

// The "applications" folders in search order: $XDG_DATA_HOME (default
// ~/.local/share), then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::vector<std::filesystem::path> application_dirs();

// Every visible application entry (Type=Application, not NoDisplay, not
// Hidden) under `dirs`, sub-folders included (their names join the id with
// "-"). An id found in an earlier folder hides the same id later, even when
// the earlier one is hidden. Unreadable folders and files are skipped.
std::vector<DesktopEntry> scan_desktop_entries(const std::vector<std::filesystem::path>& dirs);

// The program name of an Exec line: its first word, unquoted, without folders.
std::string exec_program(const std::string& exec);

// The argument vector of an Exec line with field codes (%f, %U, ...) dropped
// and "%%" made "%"; quoting as the desktop entry format defines it.
std::vector<std::string> exec_arguments(const std::string& exec);

}  // namespace quorvin::telemetry
