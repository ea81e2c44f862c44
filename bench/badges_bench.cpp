// Time of "evaluate_badges_for_session" through the command registry, on a
// database file on this machine's disk, as the page calls it at session end.
//
//   EvaluateFreshStore        first session of a new installation
//   EvaluateEstablishedStore  40 badges stored and a year-long daily streak;
//                             every iteration is the next day's session
//   ...InOneTransaction       the same, wrapped by the benchmark in one
//                             BEGIN/COMMIT: the difference is what the
//                             per-statement commits cost
//   ...Wal                    the same per-statement commits on a connection
//                             switched to WAL with synchronous=NORMAL
//
// Counters: commits per evaluation (SQLite's commit hook) and unlocks.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "badges/badge_catalogue.h"
#include "commands/commands.h"
#include "testing/test_support.h"

namespace {

using quorvin::Json;
using quorvin::testing::TestContext;

int count_commit(void* counter) {
  ++*static_cast<std::int64_t*>(counter);
  return 0;  // let the commit proceed
}

Json session_stats() {
  return {{"stats",
           {{"sessionId", "4b1c8d2e-0c51-4a0e-9a63-5f2b8c9d1e70"},
            {"mode", "Zen"},
            {"durationMinutes", 45},
            {"finalBandwidth", 72},
            {"distractionCount", 3},
            {"delayGatesShown", 1},
            {"delayGatesReturned", 1},
            {"blocksShown", 1},
            {"extensionsSurvived", 0},
            {"totalPenalties", 18.5},
            {"totalBonuses", 6.0},
            {"completed", true},
            {"quitEarly", false}}}};
}

struct Store {
  Store() {
    quorvin::commands::register_badge_commands(t.registry, t.context);
    auto db = t.app_state.lock();
    sqlite3_commit_hook((*db)->handle(), count_commit, &commits);
  }

  void exec(const std::string& sql) { t.exec(sql); }

  // A user of a year: 40 of 43 badges, daily and Zen runs of 365 days ending
  // yesterday, a 52-week weekly run and counters to match.
  void fill_year() {
    std::string badges;
    int n = 0;
    for (const auto& badge : quorvin::badges::catalogue()) {
      if (badge.id == "phoenix" || badge.id == "influencer" || badge.id == "legend_eternal") continue;
      if (!badges.empty()) badges += ",";
      badges += "('seed-" + std::to_string(n) + "','" + badge.id + "'," + std::to_string(1700000000000 + n) +
                ",'s','{}')";
      ++n;
    }
    exec("BEGIN");
    exec("INSERT INTO user_badges (id, badge_id, unlocked_at, session_id, metadata) VALUES " + badges);
    exec("INSERT INTO streaks VALUES ('d','daily',365,365,'2025-02-28',1,1),"
         "('z','zen_daily',365,365,'2025-02-28',1,1),('w','weekly',52,52,'2025-W8',1,1)");
    exec("INSERT INTO lifetime_stats (key, value, updated_at) VALUES ('total_sessions',700,1),"
         "('zen_sessions',400,1),('flow_sessions',200,1),('legend_sessions',30,1),"
         "('total_focus_minutes',31000,1),('best_bandwidth',100,1),('total_distractions',900,1),"
         "('total_shares',4,1)");
    exec("COMMIT");
  }

  TestContext t;
  std::int64_t commits = 0;
};

void evaluate(benchmark::State& state, Store& store, std::int64_t& unlocked) {
  quorvin::Result result = store.t.registry.invoke("evaluate_badges_for_session", session_stats());
  if (!result) {
    state.SkipWithError(result.error().c_str());
    return;
  }
  unlocked += static_cast<std::int64_t>(result->at("unlocked").size());
}

void report(benchmark::State& state, std::int64_t commits, std::int64_t unlocked) {
  state.counters["commits/eval"] = benchmark::Counter(static_cast<double>(commits), benchmark::Counter::kAvgIterations);
  state.counters["unlocked/eval"] = benchmark::Counter(static_cast<double>(unlocked), benchmark::Counter::kAvgIterations);
}

void EvaluateFreshStore(benchmark::State& state) {
  std::int64_t commits = 0;
  std::int64_t unlocked = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<Store>();
    state.ResumeTiming();
    evaluate(state, *store, unlocked);
    state.PauseTiming();
    commits += store->commits;
    store.reset();
    state.ResumeTiming();
  }
  report(state, commits, unlocked);
}

enum class Mode { PerStatement, OneTransaction, Wal };

void established(benchmark::State& state, Mode mode) {
  Store store;
  if (mode == Mode::Wal) store.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  store.fill_year();
  store.t.set_local_time("2025-03-01T18:00:00");
  store.commits = 0;
  std::int64_t unlocked = 0;
  for (auto _ : state) {
    if (mode == Mode::OneTransaction) store.exec("BEGIN");
    evaluate(state, store, unlocked);
    if (mode == Mode::OneTransaction) store.exec("COMMIT");
    state.PauseTiming();
    store.t.clock.advance_ms(24LL * 60 * 60 * 1000);  // tomorrow's session
    state.ResumeTiming();
  }
  report(state, store.commits, unlocked);
}

void EvaluateEstablishedStore(benchmark::State& state) { established(state, Mode::PerStatement); }
void EvaluateEstablishedStoreInOneTransaction(benchmark::State& state) { established(state, Mode::OneTransaction); }
void EvaluateEstablishedStoreWal(benchmark::State& state) { established(state, Mode::Wal); }

}  // namespace

BENCHMARK(EvaluateFreshStore)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(EvaluateEstablishedStore)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(EvaluateEstablishedStoreInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(EvaluateEstablishedStoreWal)->Unit(benchmark::kMillisecond)->Iterations(60);

BENCHMARK_MAIN();
