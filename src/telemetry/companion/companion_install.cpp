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
      {"Firefox", home / ".mozilla" / "native-messaging-hosts", true},
  };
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

int install_browser_companion(const fs::path& program_executable, std::ostream& out, std::ostream& err,
                              std::optional<fs::path> host) {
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
  auto written = install_host_manifests(*host, user_manifest_targets(home, config));
  if (!written) {
    err << "Failed to install the browser companion: " << written.error() << std::endl;
    return 1;
  }
  for (const auto& file : *written) out << "Wrote " << file.string() << std::endl;
  out << "Now load the Quorvin Companion extension in your browser (see the README)." << std::endl;
  return 0;
}

}  // namespace quorvin::telemetry::companion
