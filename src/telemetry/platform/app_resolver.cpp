#include "telemetry/platform/app_resolver.h"

#include <fstream>

#include "telemetry/telemetry_log.h"
#include "telemetry/text_util.h"

namespace quorvin::telemetry {

namespace fs = std::filesystem;

namespace {

std::string id_stem(const std::string& id) {
  return id.ends_with(".desktop") ? id.substr(0, id.size() - 8) : id;
}

bool iequals(const std::string& a, const std::string& b) { return to_lower_ascii(a) == to_lower_ascii(b); }

// The last dot-separated part of a reverse-domain id ("org.gnome.Terminal" -> "Terminal").
std::string last_component(const std::string& stem) {
  auto dot = stem.rfind('.');
  return dot == std::string::npos ? stem : stem.substr(dot + 1);
}

}  // namespace

std::optional<std::string> proc_exe_name(std::uint32_t pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ec);
  if (!ec && !exe.empty()) return exe.filename().string();
  std::ifstream cmdline(fs::path("/proc") / std::to_string(pid) / "cmdline", std::ios::binary);
  std::string argv0;
  if (cmdline && std::getline(cmdline, argv0, '\0') && !argv0.empty()) return fs::path(argv0).filename().string();
  return std::nullopt;
}

AppResolver::AppResolver(std::vector<fs::path> dirs, ExeLookup exe) : dirs_(std::move(dirs)), exe_(std::move(exe)) {
  if (!exe_) exe_ = proc_exe_name;
}

void AppResolver::refresh_if_changed() {
  std::vector<fs::file_time_type> stamps;
  stamps.reserve(dirs_.size());
  for (const auto& dir : dirs_) {
    std::error_code ec;
    auto stamp = fs::last_write_time(dir, ec);
    stamps.push_back(ec ? fs::file_time_type::min() : stamp);
  }
  if (loaded_ && stamps == stamps_) return;
  entries_ = scan_desktop_entries(dirs_);
  programs_.clear();
  for (const auto& e : entries_) programs_.push_back(exec_program(e.exec));
  cache_.clear();
  stamps_ = std::move(stamps);
  loaded_ = true;
}

const DesktopEntry* AppResolver::match_cached(const WindowFacts& facts) {
  refresh_if_changed();
  CacheKey key{facts.wm_class, facts.instance, facts.pid};
  if (auto hit = cache_.find(key); hit != cache_.end()) return hit->second;
  if (cache_.size() >= 512) cache_.clear();
  const DesktopEntry* entry = match(facts);
  cache_.emplace(std::move(key), entry);
  return entry;
}

const DesktopEntry* AppResolver::match(const WindowFacts& facts) {
  std::vector<std::string> classes;
  if (facts.wm_class) classes.push_back(*facts.wm_class);
  if (facts.instance) classes.push_back(*facts.instance);
  // 1. The entry says which window class it opens.
  for (const auto& c : classes) {
    for (const auto& e : entries_) {
      if (e.startup_wm_class && *e.startup_wm_class == c) return &e;
    }
  }
  for (const auto& c : classes) {
    for (const auto& e : entries_) {
      if (e.startup_wm_class && iequals(*e.startup_wm_class, c)) return &e;
    }
  }
  // 2. The desktop-file id is the class ("firefox.desktop" for class Firefox).
  for (const auto& c : classes) {
    for (const auto& e : entries_) {
      std::string stem = id_stem(e.id);
      if (iequals(stem, c) || iequals(last_component(stem), c)) return &e;
    }
  }
  // 3. The entry runs the window's program.
  std::optional<std::string> exe;
  if (facts.pid) exe = exe_(*facts.pid);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string& program = programs_[i];
    if (program.empty()) continue;
    if (exe && program == *exe) return &entries_[i];
    if (facts.instance && iequals(program, *facts.instance)) return &entries_[i];
  }
  return nullptr;
}

ResolvedApp AppResolver::resolve(const WindowFacts& facts) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const DesktopEntry* entry = match_cached(facts)) return ResolvedApp{entry->name, entry->id};
  if (facts.wm_class && !facts.wm_class->empty()) return ResolvedApp{*facts.wm_class, std::nullopt};
  return ResolvedApp{"Unknown", std::nullopt};
}

bool AppResolver::matches(const WindowFacts& facts, const std::string& name) {
  if (name.empty()) return false;
  ResolvedApp app = resolve(facts);
  if (app.app_name == name || iequals(app.app_name, name)) return true;
  if (app.bundle_id && (iequals(*app.bundle_id, name) || iequals(id_stem(*app.bundle_id), name))) return true;
  if (facts.wm_class && iequals(*facts.wm_class, name)) return true;
  if (facts.instance && iequals(*facts.instance, name)) return true;
  return false;
}

std::optional<DesktopEntry> AppResolver::find_entry(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  refresh_if_changed();
  for (const auto& e : entries_) {
    if (iequals(e.name, name) || iequals(e.id, name) || iequals(id_stem(e.id), name)) return e;
  }
  return std::nullopt;
}

bool launch_to_focus(AppResolver& resolver, ProcessRunner* runner, const std::string& app_name) {
  auto entry = resolver.find_entry(app_name);
  if (!entry) {
    log_line("[Telemetry] Failed to focus " + app_name + ": no window and no desktop entry");
    return false;
  }
  auto args = exec_arguments(entry->exec);
  if (args.empty() || runner == nullptr) return false;
  if (auto started = runner->spawn_detached(args); !started) {
    log_line("[Telemetry] Failed to focus " + app_name + ": " + started.error());
    return false;
  }
  log_line("[Telemetry] Successfully focused via launch: " + app_name);
  return true;
}

}  // namespace quorvin::telemetry
