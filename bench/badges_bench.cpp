// Time of "evaluate_badges_for_session" through the command registry, on a
// database file on this machine's disk opened as the program opens it, as the
// page calls it at session end. store_journal_bench compares journal modes.
//
//   EvaluateFreshStore        first session of a new installation
//   EvaluateEstablishedStore  40 badges stored and a year-long daily streak;
//                             every iteration is the next day's session
//   ...InOneTransaction       the same, wrapped by the benchmark in one
//                             BEGIN/COMMIT: the difference is what the
//                             per-statement commits cost
//
// Counters: commits per evaluation and unlocks.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_badges.h"
#include "commands/commands.h"
#include "testing/program_store.h"
#include "testing/test_support.h"

namespace {

using quorvin::bench::session_stats;
using quorvin::testing::TestContext;

struct Store {
  Store() : t(quorvin::testing::program_store()) {
    quorvin::commands::register_badge_commands(t.registry, t.context);
  }

  void exec(const std::string& sql) { t.exec(sql); }
  void fill_year() { quorvin::bench::fill_year(t); }
  std::int64_t commits() { return quorvin::bench::commits(t); }

  TestContext t;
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
    const std::int64_t before = store->commits();
    evaluate(state, *store, unlocked);
    state.PauseTiming();
    commits += store->commits() - before;
    store.reset();
    state.ResumeTiming();
  }
  report(state, commits, unlocked);
}

enum class Mode { PerStatement, OneTransaction };

void established(benchmark::State& state, Mode mode) {
  Store store;
  store.fill_year();
  store.t.set_local_time("2025-03-01T18:00:00");
  const std::int64_t before = store.commits();
  std::int64_t unlocked = 0;
  for (auto _ : state) {
    if (mode == Mode::OneTransaction) store.exec("BEGIN");
    evaluate(state, store, unlocked);
    if (mode == Mode::OneTransaction) store.exec("COMMIT");
    state.PauseTiming();
    store.t.clock.advance_ms(24LL * 60 * 60 * 1000);  // tomorrow's session
    state.ResumeTiming();
  }
  report(state, store.commits() - before, unlocked);
}

void EvaluateEstablishedStore(benchmark::State& state) { established(state, Mode::PerStatement); }
void EvaluateEstablishedStoreInOneTransaction(benchmark::State& state) { established(state, Mode::OneTransaction); }

}  // namespace

BENCHMARK(EvaluateFreshStore)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(EvaluateEstablishedStore)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(EvaluateEstablishedStoreInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(60);

BENCHMARK_MAIN();
