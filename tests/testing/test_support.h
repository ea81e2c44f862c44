#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/command_registry.h"
#include "context/app_context.h"
#include "testing/recording_window_host.h"

namespace quorvin::testing {

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Remembers every emitted event in order; safe from any thread.
class RecordingEventSink final : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override;
  std::vector<std::pair<std::string, Json>> events() const;
  std::vector<std::string> names() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

// Opens a database file in `dir` and brings it to the current schema,
// including the badge tables, as start-up does. Fails the test on error.
storage::Database open_test_database(const std::filesystem::path& dir);

// A complete command context over a fresh database in a temporary directory,
// with a manual clock (2025-03-01 12:00:00 UTC, offset 0), a recording event
// sink and a recording main window. Register the commands under test with
// `registry`, then call `invoke`.
class TestContext {
 public:
  // Opens the store a context works on, given the context's own directory.
  using StoreOpener = std::function<storage::Database(const std::filesystem::path& dir)>;

  TestContext();
  // For tests and benchmarks that need the store as the program opens it, or
  // on a file system of their own, instead of the throwaway fixture.
  explicit TestContext(const StoreOpener& open_store);

  // Calls a command and fails the test on an error; returns the value.
  Json ok(const std::string& command, const Json& args = Json::object());
  // Calls a command and fails the test on success; returns the error.
  std::string error(const std::string& command, const Json& args = Json::object());
  Result invoke(const std::string& command, const Json& args = Json::object()) {
    return registry.invoke(command, args);
  }

  // Runs SQL directly on the connection (for fixtures written behind the
  // stores' backs); fails the test on error.
  void exec(const std::string& sql);
  // Marks the database lock poisoned, as a holder that failed would.
  void poison() { app_state.poison(); }

  // Sets the clock from a local wall time "YYYY-MM-DDTHH:MM:SS" at the given
  // UTC offset in minutes.
  void set_local_time(const std::string& local, int utc_offset_minutes = 0);

  TempDir dir;
  AppState app_state;
  ManualClock clock;
  RecordingEventSink events;
  RecordingWindowHost window;
  MainWindowDirectory windows;
  AppContext context;
  bridge::CommandRegistry registry;
};

// Milliseconds since the epoch of a UTC wall time "YYYY-MM-DDTHH:MM:SS".
std::int64_t utc_ms(const std::string& wall_time);

}  // namespace quorvin::testing
