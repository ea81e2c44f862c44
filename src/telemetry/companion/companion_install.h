#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "bridge/result.h"

namespace quorvin::telemetry::companion {

// The native-messaging name the extension connects to.
inline constexpr const char* kHostName = "app.quorvin.browser_host";
inline constexpr const char* kHostExecutable = "quorvin-browser-host";
// The extension's fixed ids: Chromium-family browsers derive theirs from the
// public key in its manifest; Firefox takes the one the manifest states.
inline constexpr const char* kChromiumExtensionId = "manlkblglkjgemmjokegglcbhbjmmmom";
inline constexpr const char* kFirefoxExtensionId = "browser-companion@quorvin.app";

// One browser's folder of per-user native-messaging host manifests.
struct ManifestTarget {
  std::string browser;
  std::filesystem::path dir;
  bool firefox = false;  // Firefox names allowed extensions, the others origins
};

// Chromium, Google Chrome, Brave and Microsoft Edge under the user's
// configuration folder (`config_home`, ~/.config unless XDG_CONFIG_HOME says
// otherwise); Firefox under ~/.mozilla.
std::vector<ManifestTarget> user_manifest_targets(const std::filesystem::path& home,
                                                  const std::filesystem::path& config_home);

// A Chromium-family browser started with its own --user-data-dir looks for
// host manifests only inside that folder.
ManifestTarget user_data_dir_target(const std::filesystem::path& user_data_dir);

// The manifest that lets the extension start `host`.
Json host_manifest(const std::filesystem::path& host, bool firefox);

// Writes the manifest into each target's folder (creating it); answers the
// files written.
tl::expected<std::vector<std::filesystem::path>, std::string> install_host_manifests(
    const std::filesystem::path& host, const std::vector<ManifestTarget>& targets);

// The host installed with the program: beside its executable (a build
// folder), or in ../libexec/quorvin/ from it (an installed program).
std::optional<std::filesystem::path> find_browser_host(const std::filesystem::path& program_executable);

// The packaged extension the user loads into the browsers.
struct ExtensionPackage {
  std::optional<std::filesystem::path> chromium_dir;  // "Load unpacked"
  std::optional<std::filesystem::path> firefox_dir;   // about:debugging
  std::optional<std::filesystem::path> firefox_xpi;
};

// Where the build (<build>/browser/) or the install
// (<prefix>/share/quorvin/browser-companion/) put the extension, seen from the
// program or from the host in <prefix>/libexec/quorvin/.
ExtensionPackage find_extension_package(const std::filesystem::path& executable);

// What the setup switches accept after themselves: `--user-data-dir DIR`, any
// number of times. Nothing when the arguments are malformed; `error` says why.
std::optional<std::vector<std::filesystem::path>> parse_user_data_dirs(const std::vector<std::string>& args,
                                                                       std::string& error);

// `quorvin --install-browser-companion`: writes the manifests for the user
// running it (and into each of `user_data_dirs`), pointing at the host found
// beside `program_executable` (or at `host` when given). Prints each file
// written and where the extension to load is; answers the exit status.
int install_browser_companion(const std::filesystem::path& program_executable, std::ostream& out, std::ostream& err,
                              std::optional<std::filesystem::path> host = std::nullopt,
                              const std::vector<std::filesystem::path>& user_data_dirs = {});

}  // namespace quorvin::telemetry::companion
