#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bridge/command_registry.h"
#include "context/app_context.h"

namespace quorvin {

// The reverse-domain identifier; it also names the per-user data directory.
inline constexpr const char* kApplicationId = "app.quorvin.desktop";
inline constexpr const char* kProductName = "Quorvin";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kDatabaseFile = "quorvin.db";

// Sets the page's document, body and #root backgrounds to transparent so only
// what the page draws is visible in the transparent window.
inline constexpr const char* kTransparencyScript =
    "document.documentElement.style.background='transparent';"
    "document.body&&(document.body.style.background='transparent');"
    "var r=document.getElementById('root');if(r){r.style.background='transparent';}";

// What a host hands to start-up. Every service is owned by the host and must
// outlive the core.
struct CoreOptions {
  // The application data directory itself; empty means the per-user default
  // (<XDG data home>/<application id>).
  std::filesystem::path data_dir;
  Clock* clock = nullptr;
  EventSink* events = nullptr;
  WindowDirectory* windows = nullptr;
  std::shared_ptr<telemetry::PlatformMonitor> monitor;
  std::shared_ptr<telemetry::ProcessRunner> processes;
  std::string platform;
};

// The started native side: the database behind its lock, the context every
// command sees, and the registry of all commands.
class Core {
 public:
  // Runs the start-up sequence. The error is the complete fatal message,
  // 'Failed to initialize database: "<inner>"'.
  static tl::expected<std::unique_ptr<Core>, std::string> start(CoreOptions options);

  bridge::CommandRegistry& registry() { return registry_; }
  AppContext& context() { return context_; }
  AppState& app_state() { return app_state_; }
  const std::filesystem::path& database_path() const { return database_path_; }

 private:
  Core(storage::Database db, CoreOptions options, std::filesystem::path database_path);

  AppState app_state_;
  CoreOptions options_;
  AppContext context_;
  bridge::CommandRegistry registry_;
  std::filesystem::path database_path_;
};

// The per-user application data directory: $XDG_DATA_HOME/<id>, or
// ~/.local/share/<id> when that is unset.
tl::expected<std::filesystem::path, std::string> default_data_dir();

// Opens and migrates the database in `data_dir` (start-up steps 1-5 without
// the directory lookup). The error is the inner message.
tl::expected<storage::Database, std::string> open_app_database(const std::filesystem::path& data_dir);

// Wraps an inner start-up error into the fatal message.
std::string fatal_database_message(const std::string& inner);

}  // namespace quorvin
