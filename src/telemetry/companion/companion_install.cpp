#include "telemetry/companion/companion_install.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace quorvin::telemetry::companion {

namespace fs = std::filesystem;

std::vector<ManifestTarget> user_manifest_targets(const fs::path& home, const fs::path& config_home) {
  return {
      {"Chromium", config_home / "chromium" / "NativeMessagingHosts", false},
      {"Google Chrome", config_home / "google-chrome" / "NativeMessagingHosts", false},
      {"Brave", config_home / "BraveSoftware" / "Brave-Browser" / "NativeMessagingHosts", false},
      {"Microsoft Edge", config_home / "microsoft-edge" / "NativeMessagingHosts", false},
      {"Firefox", home / ".mozilla" / "native-messaging-hosts", true},
  };
}

ManifestTarget user_data_dir_target(const fs::path& user_data_dir) {
  return {"--user-data-dir " + user_data_dir.string(), user_data_dir / "NativeMessagingHosts", false};
}

Json host_manifest(const fs::path& host, bool firefox) {
  Json manifest;
  manifest["name"] = kHostName;
  manifest["description"] = "Quorvin browser companion";
  manifest["path"] = host.string();
  manifest["type"] = "stdio";
  if (firefox) {
    manifest["allowed_extensions"] = Json::array({kFirefoxExtensionId});
  } else {
    manifest["allowed_origins"] = Json::array({std::string("chrome-extension://") + kChromiumExtensionId + "/"});
  }
  return manifest;
}

tl::expected<std::vector<fs::path>, std::string> install_host_manifests(const fs::path& host,
                                                                        const std::vector<ManifestTarget>& targets) {
  std::vector<fs::path> written;
  for (const auto& target : targets) {
    std::error_code error;
    fs::create_directories(target.dir, error);
    if (error) return tl::unexpected<std::string>("cannot create " + target.dir.string() + ": " + error.message());
    fs::path file = target.dir / (std::string(kHostName) + ".json");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << host_manifest(host, target.firefox).dump(2) << "\n";
    out.close();
    if (!out) return tl::unexpected<std::string>("cannot write " + file.string());
    written.push_back(file);
  }
  return written;
}

std::optional<fs::path> find_browser_host(const fs::path& program_executable) {
  fs::path dir = program_executable.parent_path();
  for (const fs::path& candidate : {dir / kHostExecutable, dir / ".." / "libexec" / "quorvin" / kHostExecutable}) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return fs::weakly_canonical(candidate, error);
  }
  return std::nullopt;
}

ExtensionPackage find_extension_package(const fs::path& executable) {
  fs::path dir = executable.parent_path();
  ExtensionPackage found;
  for (const fs::path& base : {dir / "browser", dir / ".." / "share" / "quorvin" / "browser-companion",
                               dir / ".." / ".." / "share" / "quorvin" / "browser-companion"}) {
    std::error_code error;
    if (!fs::is_regular_file(base / "chromium" / "manifest.json", error)) continue;
    found.chromium_dir = fs::weakly_canonical(base / "chromium", error);
    if (fs::is_regular_file(base / "firefox" / "manifest.json", error)) {
      found.firefox_dir = fs::weakly_canonical(base / "firefox", error);
    }
    if (fs::is_regular_file(base / "quorvin-companion-firefox.xpi", error)) {
      found.firefox_xpi = fs::weakly_canonical(base / "quorvin-companion-firefox.xpi", error);
    }
    break;
  }
  return found;
}

std::optional<std::vector<fs::path>> parse_user_data_dirs(const std::vector<std::string>& args, std::string& error) {
  std::vector<fs::path> dirs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    if (arg.rfind("--user-data-dir=", 0) == 0) {
      value = arg.substr(std::string("--user-data-dir=").size());
    } else if (arg == "--user-data-dir" && i + 1 < args.size()) {
      value = args[++i];
    } else if (arg == "--user-data-dir") {
      error = "--user-data-dir needs a folder";
      return std::nullopt;
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
    if (value.empty()) {
      error = "--user-data-dir needs a folder";
      return std::nullopt;
    }
    std::error_code ignored;
    // The browser resolves a relative folder against where it was started,
    // which is where this command runs too.
    dirs.push_back(fs::absolute(value, ignored));
  }
  return dirs;
}

int install_browser_companion(const fs::path& program_executable, std::ostream& out, std::ostream& err,
                              std::optional<fs::path> host, const std::vector<fs::path>& user_data_dirs) {
  if (!host) host = find_browser_host(program_executable);
  if (!host) {
    err << "Cannot find " << kHostExecutable << " beside " << program_executable.string() << std::endl;
    return 1;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') {
    err << "HOME is not set" << std::endl;
    return 1;
  }
  const char* xdg_config = std::getenv("XDG_CONFIG_HOME");
  fs::path config = xdg_config != nullptr && *xdg_config == '/' ? fs::path(xdg_config) : fs::path(home) / ".config";
  auto targets = user_manifest_targets(home, config);
  for (const auto& dir : user_data_dirs) targets.push_back(user_data_dir_target(dir));
  auto written = install_host_manifests(*host, targets);
  if (!written) {
    err << "Failed to install the browser companion: " << written.error() << std::endl;
    return 1;
  }
  for (std::size_t i = 0; i < written->size(); ++i) {
    out << "Wrote " << (*written)[i].string() << " (" << targets[i].browser << ")" << std::endl;
  }
  out << "A Chromium-family browser started with its own --user-data-dir looks only there: run this again with "
         "--user-data-dir DIR for each such folder."
      << std::endl;
  out << "Then load the Quorvin Companion extension in each browser:" << std::endl;
  // The host may sit in libexec/quorvin/ beside an installed program: look
  // from both.
  auto package = find_extension_package(program_executable);
  if (!package.chromium_dir) package = find_extension_package(*host);
  if (package.chromium_dir) {
    out << "  Chromium, Google Chrome, Brave, Microsoft Edge: chrome://extensions, Developer mode, Load unpacked: "
        << package.chromium_dir->string() << std::endl;
  } else {
    out << "  The extension folder was not found beside " << program_executable.string()
        << "; package it with: node browser/package.mjs OUT_DIR" << std::endl;
  }
  if (package.firefox_xpi) {
    out << "  Firefox: " << package.firefox_xpi->string() << std::endl;
  }
  if (package.firefox_dir) {
    out << "  Firefox, until it restarts: about:debugging, Load Temporary Add-on: "
        << (*package.firefox_dir / "manifest.json").string() << std::endl;
  }
  return 0;
}

}  // namespace quorvin::telemetry::companion
