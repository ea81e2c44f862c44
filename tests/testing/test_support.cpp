#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "badges/badge_schema.h"
#include "storage/migrations.h"

namespace quorvin::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvin-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void RecordingEventSink::emit(const std::string& name, const Json& payload) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.emplace_back(name, payload);
}

std::vector<std::pair<std::string, Json>> RecordingEventSink::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingEventSink::names() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [name, payload] : events_) out.push_back(name);
  return out;
}

void RecordingEventSink::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

storage::Database open_test_database(const std::filesystem::path& dir) {
  auto db = storage::Database::open(dir / "quorvin.db");
  if (!db) throw std::runtime_error("open: " + db.error());
  if (auto done = db->exec("PRAGMA foreign_keys = ON;"); !done) throw std::runtime_error(done.error());
  // Test databases are throwaway: skipping fsync keeps hundreds of fresh
  // fixtures fast without changing what the statements do.
  if (auto done = db->exec("PRAGMA synchronous = OFF;"); !done) throw std::runtime_error(done.error());
  if (auto done = storage::migrate(*db); !done) throw std::runtime_error("migrate: " + done.error());
  if (auto done = badges::init_badge_tables(*db); !done) throw std::runtime_error(done.error());
  return std::move(*db);
}

std::int64_t utc_ms(const std::string& wall_time) {
  std::tm tm{};
  if (strptime(wall_time.c_str(), "%Y-%m-%dT%H:%M:%S", &tm) == nullptr) {
    throw std::invalid_argument("bad wall time: " + wall_time);
  }
  return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

TestContext::TestContext() : TestContext(open_test_database) {}

TestContext::TestContext(const StoreOpener& open_store)
    : app_state(open_store(dir.path())),
      clock(utc_ms("2025-03-01T12:00:00"), 0),
      context{app_state, clock, events, windows, nullptr, nullptr, "linux-x11"} {
  windows.set_main(&window);
}

Json TestContext::ok(const std::string& command, const Json& args) {
  Result result = registry.invoke(command, args);
  EXPECT_TRUE(result.has_value()) << command << " failed: " << (result ? "" : result.error());
  return result ? *result : Json();
}

std::string TestContext::error(const std::string& command, const Json& args) {
  Result result = registry.invoke(command, args);
  EXPECT_FALSE(result.has_value()) << command << " unexpectedly answered " << (result ? result->dump() : "");
  return result ? std::string() : result.error();
}

void TestContext::exec(const std::string& sql) {
  auto db = app_state.lock();
  ASSERT_TRUE(db.has_value()) << "lock poisoned";
  auto done = (*db)->exec(sql);
  ASSERT_TRUE(done.has_value()) << done.error();
}

void TestContext::set_local_time(const std::string& local, int utc_offset_minutes) {
  clock.set_offset_minutes(utc_offset_minutes);
  clock.set(utc_ms(local) - static_cast<std::int64_t>(utc_offset_minutes) * 60 * 1000);
}

}  // namespace quorvin::testing
