// Timings of the stored-records commands on a store of heavy use: 10,000
// sessions, each with a 20-block timeline and 10 distraction events (about
// ten years of several sessions a day). Reading is measured through the
// registry and serialised to JSON text, as the shell hands it to the page,
// next to the sqlite3 shell printing the same rows with -json.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "bench_records.h"
#include "commands/commands.h"
#include "testing/program_store.h"
#include "testing/test_support.h"

extern char** environ;

namespace {

using quorvin::Json;
using quorvin::bench::heavy_session;
using quorvin::bench::iso_utc;
using quorvin::bench::kFirstStartMs;
using quorvin::bench::kSpacingMs;
using quorvin::testing::TestContext;

void check(const quorvin::Result& result, const char* what) {
  if (!result) throw std::runtime_error(std::string(what) + ": " + result.error());
}

// The answer's JSON text as the bridges send it: a command that writes text
// hands it over, any other is dumped.
std::string wire_text(TestContext& t, const char* command, const Json& args = Json::object()) {
  auto answer = t.registry.invoke_answer(command, args);
  if (!answer) throw std::runtime_error(std::string(command) + ": " + answer.error());
  if (auto* text = std::get_if<quorvin::bridge::JsonText>(&*answer)) return std::move(text->text);
  return std::get<Json>(*answer).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One store per size, filled once (inside one transaction, for speed of setup).
TestContext& store_of(int sessions) {
  static std::map<int, std::unique_ptr<TestContext>> stores;
  auto& slot = stores[sessions];
  if (!slot) {
    slot = std::make_unique<TestContext>(quorvin::testing::program_store());
    quorvin::commands::register_data_commands(slot->registry, slot->context);
    slot->exec("BEGIN");
    for (int i = 0; i < sessions; ++i) check(slot->invoke("save_session", {{"session", heavy_session(i)}}), "fill");
    slot->exec("COMMIT");
    auto db = slot->app_state.lock();
    if (!db || sqlite3_get_autocommit((*db)->handle()) == 0) throw std::runtime_error("fill left a transaction open");
  }
  return *slot;
}

void BM_GetAllSessions(benchmark::State& state) {
  TestContext& t = store_of(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = wire_text(t, "get_all_sessions");
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetAllSessions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GetSessionsSevenDays(benchmark::State& state) {
  TestContext& t = store_of(10000);
  const std::int64_t middle = kFirstStartMs + 5000 * kSpacingMs;
  const Json args = {{"startDate", iso_utc(middle).substr(0, 10)},
                     {"endDate", iso_utc(middle + 6LL * 24 * 3600 * 1000).substr(0, 10)}};
  std::string text;
  for (auto _ : state) {
    text = wire_text(t, "get_all_sessions", args);
    benchmark::DoNotOptimize(text);
  }
  const auto rows = Json::parse(text).size();
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_GetSessionsSevenDays)->Unit(benchmark::kMillisecond);

// One save as the page does it at a session's end: a full record, on disk,
// in its own implicit transaction, on the store as the program opens it. The
// median of single saves is reported; store_journal_bench compares journals.
void BM_SaveSession(benchmark::State& state) {
  TestContext& t = store_of(10000);
  std::vector<double> samples;
  int next = 20000;
  for (auto _ : state) {
    Json args = {{"session", heavy_session(next++)}};
    auto begin = std::chrono::steady_clock::now();
    check(t.invoke("save_session", args), "save_session");
    auto end = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
  }
  std::sort(samples.begin(), samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2];
  state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
  t.exec("DELETE FROM sessions WHERE id > '00000000-0000-4000-8000-100000019999'");
}
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMillisecond)->Iterations(200);

constexpr const char* kAllSessionsSql =
    "SELECT id, started_at, ended_at, planned_duration_minutes, actual_duration_minutes, mode, intention, "
    "victory_level, flow_efficiency, longest_streak_minutes, distraction_attempts, interventions_used, "
    "end_reason, end_sub_reason, timeline_blocks, distraction_events, intervention_events, whitelisted_apps, "
    "whitelisted_tabs FROM sessions ORDER BY started_at DESC";

struct ShellRun {
  std::size_t bytes = 0;
  double child_cpu_ms = 0;
};

// Runs `sqlite3 -json -readonly <file> <sql>` (an argument list, no shell) and
// reads everything it prints through a pipe.
ShellRun run_sqlite3_json(const std::string& file) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv = {const_cast<char*>("sqlite3"), const_cast<char*>("-json"), const_cast<char*>("-readonly"),
                             const_cast<char*>(file.c_str()), const_cast<char*>(kAllSessionsSql), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("spawn sqlite3");
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("sqlite3 failed");
  ShellRun run;
  run.bytes = text.size();
  run.child_cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  return run;
}

// The sqlite3 shell printing the same rows as JSON, its output read through a pipe.
void BM_Sqlite3Json(benchmark::State& state) {
  TestContext& t = store_of(static_cast<int>(state.range(0)));
  const std::string file = (t.dir.path() / "quorvin.db").string();
  ShellRun last;
  double child_cpu_ms = 0;
  for (auto _ : state) {
    last = run_sqlite3_json(file);
    child_cpu_ms += last.child_cpu_ms;
  }
  state.counters["json_bytes"] = static_cast<double>(last.bytes);
  // The shell's own CPU time, to set against the in-process CPU column above.
  state.counters["sqlite3_cpu_ms"] = child_cpu_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Sqlite3Json)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Both readers back to back in every iteration, so they share whatever else
// the machine is doing; the ratio of each pair is the figure to compare.
void BM_RegistryVsSqlite3(benchmark::State& state) {
  TestContext& t = store_of(static_cast<int>(state.range(0)));
  const std::string file = (t.dir.path() / "quorvin.db").string();
  std::vector<double> registry_ms, shell_ms, ratios;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    {
      std::string text = wire_text(t, "get_all_sessions");
      benchmark::DoNotOptimize(text);
    }
    auto middle = std::chrono::steady_clock::now();
    run_sqlite3_json(file);
    auto end = std::chrono::steady_clock::now();
    registry_ms.push_back(std::chrono::duration<double, std::milli>(middle - begin).count());
    shell_ms.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
    ratios.push_back(registry_ms.back() / shell_ms.back());
  }
  state.counters["registry_ms"] = median(registry_ms);
  state.counters["sqlite3_ms"] = median(shell_ms);
  state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_RegistryVsSqlite3)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
