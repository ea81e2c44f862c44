#pragma once

#include <filesystem>
#include <string>

#include "bridge/result.h"

namespace quorvin::shell {

// Starting at login the freedesktop way: an entry named after the application
// id in the user's autostart folder. Off by default: nothing is written until
// the user asks.

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
tl::expected<std::filesystem::path, std::string> user_config_home();

// <config home>/autostart/app.quorvin.desktop.desktop
std::filesystem::path autostart_entry_path(const std::filesystem::path& config_home);

// An Exec value that runs exactly `executable`: quoted, with the characters
// the desktop-entry format reserves escaped, when it needs quoting.
std::string desktop_exec_quote(const std::string& executable);

// The entry written to the autostart folder, starting `executable`.
std::string autostart_entry_text(const std::string& executable);

// Whether the entry exists and is not switched off (Hidden=true, or a desktop's
// own X-GNOME-Autostart-enabled=false).
bool autostart_enabled(const std::filesystem::path& entry);

// Writes (atomically, creating the folder) or removes the entry. Removing an
// entry that is not there succeeds.
Status set_autostart(const std::filesystem::path& entry, bool enabled, const std::string& executable);

}  // namespace quorvin::shell
