// Four page threads calling a realistic mix of data, badge and monitor
// commands through one registry and one database lock, while the activity
// monitor's loop samples a probe that switches application on every tick.
// Built into the core test program (every command area at once); under
// ThreadSanitizer (bench/tsan.sh) it is the run that shows the lock and the
// loop sharing state without a race.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "telemetry/fake_process_runner.h"
#include "telemetry/platform/platform_monitor.h"
#include "testing/test_support.h"

namespace quorvin::commands {
namespace {

using telemetry::ActiveAppInfo;
using telemetry::BrowserTabInfo;

constexpr int kThreads = 4;
constexpr int kCommandsPerThread = 2500;
const std::string kSessionId = "hammer-session";

// A desktop where the frontmost application changes before every sample: code
// editor, chat, browser, again and again; the browser shows a new page each
// time it is asked. The page threads announce a change every few commands, as
// the X11 probe's event thread does on a focus change, so the loop ticks at
// their pace instead of waiting for its period.
class SwitchingProbe final : public telemetry::PlatformMonitor {
 public:
  static constexpr const char* kBrowserId = "firefox.desktop";

  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ActiveAppInfo app = app_at(samples_);
    ++samples_;
    sampled_.notify_all();
    return app;
  }
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override { return 0; }
  std::string platform_name() const override { return "switching"; }
  bool is_browser(const std::optional<std::string>& bundle_id) const override { return bundle_id == kBrowserId; }
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string url = "https://example.org/page-" + std::to_string(tab_reads_++);
    return BrowserTabInfo{"Firefox", url, "Page", "example.org"};
  }

  std::shared_ptr<void> watch_changes(std::function<void()> changed) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++watches_;
    }
    std::unique_lock<std::shared_mutex> calling(call_mutex_);
    changed_ = std::move(changed);
    return std::shared_ptr<void>(new int(0), [this](void* token) {
      delete static_cast<int*>(token);
      // Waits for calls in progress, so none comes after the handle is gone.
      std::unique_lock<std::shared_mutex> calling(call_mutex_);
      changed_ = nullptr;
      std::lock_guard<std::mutex> lock(mutex_);
      ++releases_;
    });
  }

  // Another window came to the front. Announcers share the lock, so they do
  // not order one another; only dropping the watch waits for them.
  void announce() {
    std::shared_lock<std::shared_mutex> calling(call_mutex_);
    if (changed_) changed_();
  }

  // Announces a change and waits until the loop has sampled after it.
  bool announce_and_wait_for_sample() {
    std::uint64_t before = samples();
    announce();
    std::unique_lock<std::mutex> lock(mutex_);
    return sampled_.wait_for(lock, std::chrono::seconds(20), [&] { return samples_ > before; });
  }

  static ActiveAppInfo app_at(std::uint64_t n) {
    switch (n % 3) {
      case 0: return ActiveAppInfo{"Visual Studio Code", "code.desktop", "main.cpp", 0};
      case 1: return ActiveAppInfo{"Slack", "slack.desktop", "general", 0};
      default: return ActiveAppInfo{"Firefox", kBrowserId, "Page", 0};
    }
  }

  std::uint64_t samples() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
  }
  std::uint64_t tab_reads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tab_reads_;
  }
  std::uint64_t watches() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watches_;
  }
  std::uint64_t releases() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return releases_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable sampled_;
  std::uint64_t samples_ = 0;
  std::uint64_t tab_reads_ = 0;
  std::uint64_t watches_ = 0;
  std::uint64_t releases_ = 0;
  std::shared_mutex call_mutex_;
  std::function<void()> changed_;
};

// What one page thread saw acknowledged, and what went wrong, kept apart per
// thread and compared with the store once every thread has finished.
struct ThreadLog {
  int answered = 0;
  int expected_errors = 0;
  std::vector<std::string> problems;
  std::map<std::string, Json> sessions;          // id -> record as saved
  std::map<std::string, Json> stats;             // session id -> stats as last saved
  std::map<std::string, Json> parked;            // id -> item as it should now read
  std::vector<std::string> deleted;
  int evaluations = 0;
  std::int64_t focus_minutes = 0;
  std::int64_t best_bandwidth = 0;

  void problem(const std::string& what) {
    if (problems.size() < 20) problems.push_back(what);
  }
};

// Calibrations all land on the same workday row, so any thread may read
// another's; every value offered for saving is noted first.
struct CalibrationLedger {
  std::mutex mutex;
  std::set<double> offered;
  void offer(double score) {
    std::lock_guard<std::mutex> lock(mutex);
    offered.insert(score);
  }
  bool was_offered(double score) {
    std::lock_guard<std::mutex> lock(mutex);
    return offered.count(score) == 1;
  }
};

Json calibration(double score) {
  return {{"date", "2025-03-01"},     {"calibrationScore", score}, {"sleepHours", 7.5},
          {"sleepQuality", 8},        {"emotionalResidue", 3},     {"emotionalState", "calme"},
          {"distractions", Json::array({"phone"})}, {"timestamp", 1740830400123}};
}

Json telemetry_stats(int app_switches) {
  return {{"appSwitches", app_switches},
          {"nonWhitelistedSwitches", app_switches / 2},
          {"tabSwitches", 1},
          {"nonWhitelistedDomains", 0},
          {"timeInWhitelisted", 5400000},
          {"timeInNonWhitelisted", 1200},
          {"appUsage", {{"Visual Studio Code", 5400000}}},
          {"domainVisits", {{"example.org", 2}}}};
}

Json badge_stats(const std::string& session_id, const std::string& mode, int minutes, int bandwidth) {
  return {{"sessionId", session_id}, {"mode", mode},         {"durationMinutes", minutes},
          {"finalBandwidth", bandwidth}, {"distractionCount", 1}, {"delayGatesShown", 0},
          {"delayGatesReturned", 0},   {"blocksShown", 0},     {"extensionsSurvived", 0},
          {"totalPenalties", 2.5},     {"totalBonuses", 1.0},  {"completed", true},
          {"quitEarly", false}};
}

class CommandHammer : public ::testing::Test {
 protected:
  CommandHammer() {
    t.context.monitor = probe;
    t.context.processes = std::make_shared<telemetry::testing::FakeProcessRunner>();
    register_all_commands(t.registry, t.context);
  }

  // One page thread's 2,500 commands. `n` picks the thread's own ids; a small
  // generator picks which of its earlier records a read or an edit targets.
  void page_thread(int n, ThreadLog& log) {
    std::uint32_t seed = 2463534242u + static_cast<std::uint32_t>(n) * 7919u;
    auto pick = [&seed](std::size_t size) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      return static_cast<std::size_t>(seed % size);
    };
    auto any_of = [&](auto& map) {
      auto it = map.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(pick(map.size())));
      return it;
    };
    const std::string me = "t" + std::to_string(n) + "-";
    const char* modes[] = {"Zen", "Flow", "Legend"};
    std::string latest_session;

    for (int i = 0; i < kCommandsPerThread; ++i) {
      const std::string at = me + std::to_string(i);
      auto call = [&](const std::string& command, const Json& args) {
        Result r = t.registry.invoke(command, args);
        ++log.answered;
        return r;
      };
      // A command that must succeed; a failure is noted and answers null.
      auto ok = [&](const std::string& command, const Json& args) -> Json {
        Result r = call(command, args);
        if (!r) {
          log.problem(at + " " + command + " failed: " + r.error());
          return Json();
        }
        return *r;
      };
      // A command that answers nothing: whether it was acknowledged.
      auto acked = [&](const std::string& command, const Json& args) {
        Result r = call(command, args);
        if (!r) log.problem(at + " " + command + " failed: " + r.error());
        return r.has_value();
      };
      auto expect_error = [&](const std::string& command, const Json& args, const std::string& starts_with) {
        Result r = call(command, args);
        if (r) {
          log.problem(at + " " + command + " answered " + r->dump() + " instead of an error");
        } else if (r.error().rfind(starts_with, 0) != 0) {
          log.problem(at + " " + command + " answered the error '" + r.error() + "', expected '" + starts_with +
                      "...'");
        } else {
          ++log.expected_errors;
        }
      };

      if (i % 4 == 0) probe->announce();

      switch (i % 20) {
        case 0: {  // a session is stored at its end
          Json session = testing::full_session(at);
          session["mode"] = modes[i % 3];
          session["intention"] = "hammer " + at;
          session["longestStreakMinutes"] = i;
          if (acked("save_session", {{"session", session}})) {
            log.sessions[at] = session;
            latest_session = at;
          }
          break;
        }
        case 1: {  // the history reads one back
          if (log.sessions.empty()) break;  // the save failed and is reported
          auto it = any_of(log.sessions);
          Json got = ok("get_session", {{"sessionId", it->first}});
          if (got != it->second) log.problem(at + " get_session " + it->first + " read " + got.dump());
          break;
        }
        case 2: {
          if (latest_session.empty()) break;
          Json stats = telemetry_stats(i);
          if (acked("save_telemetry_stats", {{"sessionId", latest_session}, {"stats", stats}})) {
            log.stats[latest_session] = stats;
          }
          break;
        }
        case 3: {
          if (log.stats.empty()) break;
          auto it = any_of(log.stats);
          Json got = ok("get_telemetry_stats", {{"sessionId", it->first}});
          if (got != it->second) log.problem(at + " get_telemetry_stats " + it->first + " read " + got.dump());
          break;
        }
        case 4: {
          Json item = ok("add_parking_lot_item", {{"text", at}});
          if (item.is_object()) log.parked[item.at("id").get<std::string>()] = item;
          break;
        }
        case 5: {
          if (log.parked.empty()) break;
          auto it = any_of(log.parked);
          Json updates = {{"text", at + " edited"}, {"tags", Json::array({"hammer", me})}};
          if (acked("update_parking_lot_item", {{"id", it->first}, {"updates", updates}})) {
            it->second["text"] = updates["text"];
            it->second["tags"] = updates["tags"];
          }
          break;
        }
        case 6: {
          // Items of this thread change only here, so this thread's view of
          // them must be exactly what it wrote, whatever the others did.
          if (i % 100 != 6) {
            Json next = ok("get_next_session_items", Json::object());
            if (!next.is_array() || !next.empty()) log.problem(at + " get_next_session_items read " + next.dump());
            break;
          }
          Json items = ok("get_active_parking_lot_items", Json::object());
          std::map<std::string, Json> mine;
          for (const Json& item : items) {
            if (item.at("text").get<std::string>().rfind(me, 0) == 0) mine[item.at("id").get<std::string>()] = item;
          }
          if (mine != log.parked) log.problem(at + " active parking lot items differ from this thread's own");
          break;
        }
        case 7: {
          if (i % 40 == 7 && log.parked.size() > 1) {
            auto it = any_of(log.parked);
            std::string id = it->first;
            if (acked("delete_parking_lot_item", {{"id", id}})) {
              log.parked.erase(it);
              log.deleted.push_back(id);
            }
          } else if (!log.deleted.empty()) {
            // Editing an item that is gone is the store's clear error.
            const std::string& id = log.deleted[pick(log.deleted.size())];
            expect_error("update_parking_lot_item", {{"id", id}, {"updates", {{"text", "late"}}}},
                         "Parking lot item not found: " + id);
          } else {
            ok("get_active_parking_lot_items", Json::object());
          }
          break;
        }
        case 8: {
          double score = n * 10000 + i;
          ledger.offer(score);
          acked("save_calibration", {{"data", calibration(score)}});
          break;
        }
        case 9: {
          Json got = ok("load_calibration", Json::object());
          if (!got.is_object() || !ledger.was_offered(got.at("calibrationScore").get<double>()) ||
              got.at("date") != "2025-03-01") {
            log.problem(at + " load_calibration read " + got.dump());
          }
          break;
        }
        case 10: {
          int minutes = 5 + i % 7;
          int bandwidth = (i * 37 + n) % 100;
          Json result =
              ok("evaluate_badges_for_session", {{"stats", badge_stats(latest_session, modes[i % 3], minutes, bandwidth)}});
          if (result.is_object()) {
            ++log.evaluations;
            log.focus_minutes += minutes;
            log.best_bandwidth = std::max<std::int64_t>(log.best_bandwidth, bandwidth);
            if (result.at("streakUpdates").size() != 3) log.problem(at + " evaluation streaks " + result.dump());
          }
          break;
        }
        case 11: {
          // Every evaluation is on the same day: the daily streak stays at one.
          Json streak = ok("get_streak", {{"streakType", "daily"}});
          if (streak.value("currentCount", -1) != 1 || streak.value("lastActivityDate", "") != "2025-03-01") {
            log.problem(at + " get_streak read " + streak.dump());
          }
          break;
        }
        case 12: {
          Json streaks = ok("get_streaks", Json::object());
          std::set<std::string> types;
          for (const Json& s : streaks) types.insert(s.at("streakType").get<std::string>());
          if (!types.count("daily") || types.size() != streaks.size()) {
            log.problem(at + " get_streaks read " + streaks.dump());
          }
          break;
        }
        case 13: {
          Json risk = ok("check_streak_at_risk", Json::object());
          if (risk != false) log.problem(at + " check_streak_at_risk answered " + risk.dump());
          break;
        }
        case 14: {
          Json total = ok("get_stat", {{"key", "total_sessions"}});
          if (!total.is_number_integer() || total.get<std::int64_t>() < log.evaluations) {
            log.problem(at + " total_sessions read " + total.dump());
          }
          break;
        }
        case 15: {
          if (i % 250 != 15) {
            Json count = ok("get_badge_count", Json::object());
            if (!count.is_number_integer() || count.get<std::int64_t>() < 1) {
              log.problem(at + " get_badge_count answered " + count.dump());
            }
            break;
          }
          Json all = ok("get_all_sessions", {{"startDate", nullptr}, {"endDate", nullptr}});
          std::size_t own = 0;
          for (const Json& s : all) {
            auto found = log.sessions.find(s.at("sessionId").get<std::string>());
            if (found == log.sessions.end()) continue;
            ++own;
            if (s != found->second) log.problem(at + " get_all_sessions read " + s.dump());
          }
          if (own != log.sessions.size()) log.problem(at + " get_all_sessions misses own sessions");
          break;
        }
        case 16: {
          if (ok("is_telemetry_running", Json::object()) != true) log.problem(at + " monitor not running");
          break;
        }
        case 17: {
          if (i % 40 == 17) {
            expect_error("get_session", {{"sessionId", 42}}, "invalid args `sessionId` for command `get_session`");
          } else {
            expect_error("get_sessions", Json::object(), "command get_sessions not found");
          }
          break;
        }
        case 18: {
          if (ok("check_badge_unlocked", {{"badgeId", "first_blood"}}) != true) {
            log.problem(at + " first_blood not unlocked after an evaluation");
          }
          break;
        }
        default: {
          Json recent = ok("get_recent_unlocked_badges", {{"limit", 5}});
          if (!recent.is_array() || recent.empty() || recent.size() > 5) {
            log.problem(at + " get_recent_unlocked_badges answered " + recent.dump());
          }
          break;
        }
      }
    }
  }

  std::int64_t scalar(const std::string& sql) {
    auto db = t.app_state.lock();
    if (!db) return -1;
    auto stmt = (*db)->prepare(sql);
    if (!stmt) return -1;
    auto row = stmt->step();
    return row && *row ? stmt->int64(0) : -1;
  }

  testing::TestContext t;
  std::shared_ptr<SwitchingProbe> probe = std::make_shared<SwitchingProbe>();
  CalibrationLedger ledger;
};

TEST_F(CommandHammer, FourPageThreadsAndTheMonitorLoopShareTheStore) {
  // The loop logs its ticks; keep them out of the test's output.
  ::testing::internal::CaptureStdout();
  Json start = {{"sessionId", kSessionId},
                {"whitelistedApps", Json::array({"Code"})},
                {"whitelistedDomains", Json::array({"example.org"})}};
  ASSERT_EQ(t.registry.invoke("start_telemetry_monitor", start), Result(nullptr));

  std::vector<ThreadLog> logs(kThreads);
  std::latch go(kThreads + 1);
  std::vector<std::thread> pages;
  for (int n = 0; n < kThreads; ++n) {
    pages.emplace_back([&, n] {
      go.arrive_and_wait();
      page_thread(n, logs[n]);
    });
  }
  const std::uint64_t samples_before = probe->samples();
  auto began = std::chrono::steady_clock::now();
  go.arrive_and_wait();
  for (auto& page : pages) page.join();
  auto elapsed = std::chrono::steady_clock::now() - began;
  const std::uint64_t samples_during = probe->samples() - samples_before;
  // The loop came through the hammer alive: it still answers a switch.
  EXPECT_TRUE(probe->announce_and_wait_for_sample());

  Result stopped = t.registry.invoke("stop_telemetry_monitor", Json::object());
  Result running = t.registry.invoke("is_telemetry_running", Json::object());
  std::string loop_log = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(stopped, Result(nullptr));
  EXPECT_EQ(running, Result(false));
  EXPECT_NE(loop_log.find("[Telemetry Loop] Tick #1\n"), std::string::npos);

  // Every command came back, and only the deliberate mistakes as errors.
  for (int n = 0; n < kThreads; ++n) {
    SCOPED_TRACE("page thread " + std::to_string(n));
    EXPECT_EQ(logs[n].answered, kCommandsPerThread);
    EXPECT_GT(logs[n].expected_errors, 0);
    EXPECT_EQ(logs[n].problems, std::vector<std::string>{});
  }
  EXPECT_FALSE(t.app_state.poisoned());

  // The store holds what the threads were told it holds.
  std::size_t sessions = 0;
  std::size_t items = 0;
  int evaluations = 0;
  std::int64_t focus_minutes = 0;
  std::int64_t best_bandwidth = 0;
  std::map<std::string, Json> parked;
  for (const ThreadLog& log : logs) {
    sessions += log.sessions.size();
    items += log.parked.size();
    evaluations += log.evaluations;
    focus_minutes += log.focus_minutes;
    best_bandwidth = std::max(best_bandwidth, log.best_bandwidth);
    parked.insert(log.parked.begin(), log.parked.end());
    for (const auto& [id, record] : log.sessions) {
      EXPECT_EQ(t.ok("get_session", {{"sessionId", id}}), record) << id;
    }
    for (const auto& [id, stats] : log.stats) {
      EXPECT_EQ(t.ok("get_telemetry_stats", {{"sessionId", id}}), stats) << id;
    }
  }
  EXPECT_EQ(sessions, static_cast<std::size_t>(kThreads * kCommandsPerThread / 20));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions"), static_cast<std::int64_t>(sessions));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM parking_lot_items"), static_cast<std::int64_t>(items));
  std::map<std::string, Json> active;
  for (const Json& item : t.ok("get_active_parking_lot_items")) active[item.at("id").get<std::string>()] = item;
  EXPECT_EQ(active, parked);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM calibrations"), 1);
  EXPECT_TRUE(ledger.was_offered(t.ok("load_calibration").at("calibrationScore").get<double>()));

  // Counters add up across threads: no evaluation's increments were lost.
  EXPECT_EQ(evaluations, kThreads * kCommandsPerThread / 20);
  EXPECT_EQ(t.ok("get_stat", {{"key", "total_sessions"}}), evaluations);
  EXPECT_EQ(t.ok("get_stat", {{"key", "total_focus_minutes"}}), focus_minutes);
  EXPECT_EQ(t.ok("get_stat", {{"key", "best_bandwidth"}}), best_bandwidth);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM user_badges WHERE badge_id = 'first_blood'"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM user_badges"), scalar("SELECT COUNT(DISTINCT badge_id) FROM user_badges"));

  // The loop turned every sample into exactly the events it implies, all of
  // this session, between one start and one end, and let go of the probe.
  const std::uint64_t samples = probe->samples();
  EXPECT_GT(samples_during, 0u);
  EXPECT_EQ(probe->watches(), 1u);
  EXPECT_EQ(probe->releases(), 1u);
  std::map<std::string, std::uint64_t> kinds;
  std::vector<std::string> order;
  for (const auto& [name, payload] : t.events.events()) {
    if (name.rfind("telemetry:", 0) != 0 || name == "telemetry:event") continue;
    ++kinds[name];
    order.push_back(name);
    EXPECT_EQ(payload.at("sessionId"), kSessionId);
  }
  std::uint64_t editors = (samples + 2) / 3;
  std::uint64_t browsers = samples / 3;
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "telemetry:session-start");
  EXPECT_EQ(order.back(), "telemetry:session-end");
  EXPECT_EQ(kinds["telemetry:session-start"], 1u);
  EXPECT_EQ(kinds["telemetry:session-end"], 1u);
  EXPECT_EQ(kinds["telemetry:app-switch"], samples);
  EXPECT_EQ(kinds["telemetry:return-to-whitelisted"], editors);
  EXPECT_EQ(kinds["telemetry:non-whitelisted-app"], samples - editors);
  EXPECT_EQ(kinds["telemetry:tab-switch"], browsers);
  EXPECT_EQ(probe->tab_reads(), browsers);
  EXPECT_EQ(kinds["telemetry:non-whitelisted-domain"], 0u);

  std::printf("[hammer] %d commands on %d threads in %lld ms while the loop sampled %llu times\n",
              kThreads * kCommandsPerThread, kThreads,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
              static_cast<unsigned long long>(samples_during));
}

}  // namespace
}  // namespace quorvin::commands
