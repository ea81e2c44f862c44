#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "telemetry/platform/process_runner.h"

namespace quorvin::telemetry {

// One format of Quorvin's GNOME Shell extension, as the build embedded it
// from data/gnome-shell: GNOME 43 and 44 load a legacy script, 45 and later
// an ES module, so each is an extension of its own uuid whose metadata lists
// only the versions that can load it.
struct GnomeExtensionFormat {
  std::string uuid;
  std::vector<int> shell_versions;                 // from metadata.json
  std::map<std::string, std::string> files;        // file name -> contents
};

// Both formats, the legacy one first.
const std::vector<GnomeExtensionFormat>& gnome_extension_formats();

// The format whose metadata lists `shell_major`; nothing when none does.
const GnomeExtensionFormat* gnome_extension_for(int shell_major);

// Every uuid Quorvin's extension may have, whichever format.
std::vector<std::string> gnome_extension_uuids();

// "GNOME Shell 43.9" or "43.9" -> 43; "48.alpha" -> 48.
std::optional<int> parse_gnome_shell_major(const std::string& version);

// The major version of GNOME Shell here: the running shell's ShellVersion
// when it answers on the session bus, else `gnome-shell --version`.
tl::expected<int, std::string> gnome_shell_major_version(ProcessRunner& runner);

// $XDG_DATA_HOME, else ~/.local/share.
tl::expected<std::filesystem::path, std::string> user_data_home();

struct GnomeExtensionInstall {
  std::string uuid;
  std::filesystem::path folder;
  // For the user: what happened and what happens next.
  std::string message;
};

// Writes the format for `shell_major` to <data_home>/gnome-shell/extensions/
// <uuid>/ (replacing an older copy there), then lists it in GNOME's
// enabled-extensions setting. GNOME loads it at the next log-in: a Wayland
// shell does not load an extension that appeared while it runs.
tl::expected<GnomeExtensionInstall, std::string> install_gnome_extension(int shell_major,
                                                                         const std::filesystem::path& data_home);

// The same for this user and this machine's GNOME Shell.
tl::expected<GnomeExtensionInstall, std::string> install_gnome_extension_for_user(ProcessRunner& runner);

// `quorvin --install-gnome-extension`: installs for this user, says what
// happened on `out` (or why not on `err`) and answers the exit status.
int run_install_gnome_extension(std::ostream& out, std::ostream& err);

// Adds `uuid` to org.gnome.shell enabled-extensions (and takes it off
// disabled-extensions) through GSettings, and waits until the setting is
// stored. An error when GNOME's settings schema is missing, when there is
// no settings store to write to, or when user extensions are switched off.
tl::expected<void, std::string> enable_gnome_extension(const std::string& uuid);

// Whether some format of the extension is in GNOME's enabled-extensions
// and installed in `data_home` or a system extensions folder: then only a
// new log-in is missing.
bool gnome_extension_installed_and_enabled(const std::filesystem::path& data_home);

}  // namespace quorvin::telemetry
