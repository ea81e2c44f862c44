#include "telemetry/platform/gnome_extension.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "bridge/result.h"
#include "telemetry/platform/gnome_shell_watch.h"

namespace quorvin::telemetry {

// Written by the build from data/gnome-shell (see cmake/gnome.cmake).
namespace gnome_embedded {
struct File {
  const char* folder;  // the format's uuid
  const char* name;
  const char* contents;
};
extern const File kFiles[];
extern const std::size_t kFileCount;
}  // namespace gnome_embedded

namespace fs = std::filesystem;

namespace {

constexpr const char* kShellSchema = "org.gnome.shell";

std::vector<int> versions_of(const std::string& metadata) {
  std::vector<int> versions;
  Json parsed = Json::parse(metadata, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("shell-version") || !parsed["shell-version"].is_array()) {
    return versions;
  }
  for (const auto& entry : parsed["shell-version"]) {
    if (!entry.is_string()) continue;
    if (auto major = parse_gnome_shell_major(entry.get<std::string>())) versions.push_back(*major);
  }
  return versions;
}

// GNOME's shell settings, or why they cannot be had: without the schema
// g_settings_new aborts the process, so it is looked up first.
tl::expected<GSettings*, std::string> shell_settings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source != nullptr ? g_settings_schema_source_lookup(source, kShellSchema, TRUE) : nullptr;
  if (schema == nullptr) {
    return tl::unexpected<std::string>("GNOME Shell's settings (" + std::string(kShellSchema) +
                                       ") are not installed here");
  }
  const bool has_keys = g_settings_schema_has_key(schema, "enabled-extensions");
  g_settings_schema_unref(schema);
  if (!has_keys) return tl::unexpected<std::string>("GNOME Shell's settings have no enabled-extensions key");
  return g_settings_new(kShellSchema);
}

bool has_key(GSettings* settings, const char* key) {
  GSettingsSchema* schema = nullptr;
  g_object_get(settings, "settings-schema", &schema, nullptr);
  const bool has = schema != nullptr && g_settings_schema_has_key(schema, key);
  if (schema != nullptr) g_settings_schema_unref(schema);
  return has;
}

std::vector<std::string> read_strv(GSettings* settings, const char* key) {
  std::vector<std::string> out;
  gchar** values = g_settings_get_strv(settings, key);
  for (gchar** value = values; value != nullptr && *value != nullptr; ++value) out.emplace_back(*value);
  g_strfreev(values);
  return out;
}

bool write_strv(GSettings* settings, const char* key, const std::vector<std::string>& values) {
  std::vector<const gchar*> raw;
  for (const auto& value : values) raw.push_back(value.c_str());
  raw.push_back(nullptr);
  return g_settings_set_strv(settings, key, raw.data()) != FALSE;
}

// A backend that keeps nothing (GSettings falls back to one when the dconf
// module is missing) would make "enabled" a lie.
bool settings_are_stored(GSettings* settings) {
  GObject* backend = nullptr;
  g_object_get(settings, "backend", &backend, nullptr);
  if (backend == nullptr) return false;
  const std::string type = G_OBJECT_TYPE_NAME(backend);
  g_object_unref(backend);
  return type != "GMemorySettingsBackend" && type != "GNullSettingsBackend";
}

tl::expected<void, std::string> write_file(const fs::path& path, const std::string& contents) {
  const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return tl::unexpected<std::string>("Cannot write " + temporary.string());
    out << contents;
    out.flush();
    if (!out) return tl::unexpected<std::string>("Cannot write " + temporary.string());
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return tl::unexpected<std::string>("Cannot write " + path.string() + ": " + ec.message());
  }
  return {};
}

std::vector<fs::path> system_extension_dirs() {
  std::vector<fs::path> dirs;
  const char* value = std::getenv("XDG_DATA_DIRS");
  std::string list = value != nullptr && *value != '\0' ? value : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    fs::path dir = list.substr(start, end - start);
    if (dir.is_absolute()) dirs.push_back(dir / "gnome-shell" / "extensions");
    start = end + 1;
  }
  return dirs;
}

}  // namespace

const std::vector<GnomeExtensionFormat>& gnome_extension_formats() {
  static const std::vector<GnomeExtensionFormat> formats = [] {
    std::vector<GnomeExtensionFormat> out;
    for (std::size_t i = 0; i < gnome_embedded::kFileCount; ++i) {
      const auto& file = gnome_embedded::kFiles[i];
      auto format = std::find_if(out.begin(), out.end(), [&](const auto& f) { return f.uuid == file.folder; });
      if (format == out.end()) {
        out.push_back(GnomeExtensionFormat{file.folder, {}, {}});
        format = out.end() - 1;
      }
      format->files[file.name] = file.contents;
      if (std::string(file.name) == "metadata.json") format->shell_versions = versions_of(file.contents);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return a.shell_versions.empty() || (!b.shell_versions.empty() && a.shell_versions.front() < b.shell_versions.front());
    });
    return out;
  }();
  return formats;
}

const GnomeExtensionFormat* gnome_extension_for(int shell_major) {
  for (const auto& format : gnome_extension_formats()) {
    const auto& versions = format.shell_versions;
    if (std::find(versions.begin(), versions.end(), shell_major) != versions.end()) return &format;
  }
  return nullptr;
}

std::vector<std::string> gnome_extension_uuids() {
  std::vector<std::string> out;
  for (const auto& format : gnome_extension_formats()) out.push_back(format.uuid);
  return out;
}

std::optional<int> parse_gnome_shell_major(const std::string& version) {
  std::size_t i = 0;
  while (i < version.size() && !(version[i] >= '0' && version[i] <= '9')) ++i;
  if (i == version.size()) return std::nullopt;
  int major = 0;
  std::size_t digits = 0;
  while (i < version.size() && version[i] >= '0' && version[i] <= '9' && digits < 4) {
    major = major * 10 + (version[i] - '0');
    ++i;
    ++digits;
  }
  if (i < version.size() && version[i] >= '0' && version[i] <= '9') return std::nullopt;
  return major;
}

tl::expected<int, std::string> gnome_shell_major_version(ProcessRunner& runner) {
  // The running shell is the one that will load the extension, whatever
  // binary is on PATH.
  if (auto watch = GnomeShellWatch::connect("", std::chrono::milliseconds(500)); watch && (*watch)->shell_present()) {
    if (auto version = (*watch)->shell_version(std::chrono::milliseconds(1000))) {
      if (auto major = parse_gnome_shell_major(*version)) return *major;
    }
  }
  auto out = runner.run({"gnome-shell", "--version"}, std::chrono::seconds(10));
  if (!out) return tl::unexpected<std::string>("Cannot run gnome-shell --version: " + out.error());
  if (!out->success()) return tl::unexpected<std::string>("gnome-shell --version failed");
  auto major = parse_gnome_shell_major(out->stdout_text);
  if (!major) return tl::unexpected<std::string>("Cannot read GNOME Shell's version from: " + out->stdout_text);
  return *major;
}

tl::expected<fs::path, std::string> user_data_home() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && fs::path(data).is_absolute()) {
    return fs::path(data);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) {
    return fs::path(home) / ".local" / "share";
  }
  return tl::unexpected<std::string>("Cannot find your home folder (HOME is not set)");
}

tl::expected<GnomeExtensionInstall, std::string> install_gnome_extension(int shell_major, const fs::path& data_home) {
  const GnomeExtensionFormat* format = gnome_extension_for(shell_major);
  if (format == nullptr) {
    std::string known;
    for (const auto& f : gnome_extension_formats()) {
      if (f.shell_versions.empty()) continue;
      if (!known.empty()) known += ", ";
      known += std::to_string(f.shell_versions.front()) + " to " + std::to_string(f.shell_versions.back());
    }
    return tl::unexpected<std::string>("Quorvin's GNOME extension works with GNOME Shell " + known +
                                       ", not with GNOME Shell " + std::to_string(shell_major));
  }
  const fs::path folder = data_home / "gnome-shell" / "extensions" / format->uuid;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return tl::unexpected<std::string>("Cannot create " + folder.string() + ": " + ec.message());
  for (const auto& [name, contents] : format->files) {
    if (auto written = write_file(folder / name, contents); !written) return tl::unexpected<std::string>(written.error());
  }
  // The other format's copy would only be listed as out of date.
  for (const auto& other : gnome_extension_formats()) {
    if (other.uuid == format->uuid) continue;
    fs::remove_all(data_home / "gnome-shell" / "extensions" / other.uuid, ec);
  }
  if (auto enabled = enable_gnome_extension(format->uuid); !enabled) {
    return tl::unexpected<std::string>("Quorvin's GNOME extension was copied to " + folder.string() +
                                       " but could not be enabled: " + enabled.error());
  }
  return GnomeExtensionInstall{format->uuid, folder,
                               "Quorvin's GNOME extension is installed and enabled. GNOME loads it the next time you "
                               "log in: log out and back in, and Quorvin sees the window in front."};
}

tl::expected<GnomeExtensionInstall, std::string> install_gnome_extension_for_user(ProcessRunner& runner) {
  auto data_home = user_data_home();
  if (!data_home) return tl::unexpected<std::string>(data_home.error());
  auto major = gnome_shell_major_version(runner);
  if (!major) return tl::unexpected<std::string>(major.error());
  return install_gnome_extension(*major, *data_home);
}

int run_install_gnome_extension(std::ostream& out, std::ostream& err) {
  PosixProcessRunner runner;
  auto installed = install_gnome_extension_for_user(runner);
  if (!installed) {
    err << "quorvin: " << installed.error() << std::endl;
    return 1;
  }
  out << "Installed " << installed->uuid << " in " << installed->folder.string() << "\n" << installed->message
      << std::endl;
  return 0;
}

tl::expected<void, std::string> enable_gnome_extension(const std::string& uuid) {
  auto settings = shell_settings();
  if (!settings) return tl::unexpected<std::string>(settings.error());
  GSettings* shell = *settings;
  auto done = [&](tl::expected<void, std::string> result) {
    g_object_unref(shell);
    return result;
  };
  if (!settings_are_stored(shell)) {
    return done(tl::unexpected<std::string>("there is no settings store (dconf) to keep GNOME's settings in"));
  }
  std::vector<std::string> enabled = read_strv(shell, "enabled-extensions");
  if (std::find(enabled.begin(), enabled.end(), uuid) == enabled.end()) {
    enabled.push_back(uuid);
    if (!write_strv(shell, "enabled-extensions", enabled)) {
      return done(tl::unexpected<std::string>("GNOME's enabled-extensions setting is locked"));
    }
  }
  if (has_key(shell, "disabled-extensions")) {
    std::vector<std::string> disabled = read_strv(shell, "disabled-extensions");
    auto kept = std::remove(disabled.begin(), disabled.end(), uuid);
    if (kept != disabled.end()) {
      disabled.erase(kept, disabled.end());
      write_strv(shell, "disabled-extensions", disabled);
    }
  }
  g_settings_sync();
  if (has_key(shell, "disable-user-extensions") && g_settings_get_boolean(shell, "disable-user-extensions")) {
    return done(tl::unexpected<std::string>(
        "GNOME has extensions switched off; switch them on in the Extensions app, then log out and back in"));
  }
  return done({});
}

bool gnome_extension_installed_and_enabled(const fs::path& data_home) {
  auto settings = shell_settings();
  if (!settings) return false;
  const std::vector<std::string> enabled = read_strv(*settings, "enabled-extensions");
  g_object_unref(*settings);
  std::vector<fs::path> dirs = system_extension_dirs();
  dirs.insert(dirs.begin(), data_home / "gnome-shell" / "extensions");
  for (const auto& uuid : gnome_extension_uuids()) {
    if (std::find(enabled.begin(), enabled.end(), uuid) == enabled.end()) continue;
    for (const auto& dir : dirs) {
      std::error_code ec;
      if (fs::exists(dir / uuid / "metadata.json", ec)) return true;
    }
  }
  return false;
}

}  // namespace quorvin::telemetry
