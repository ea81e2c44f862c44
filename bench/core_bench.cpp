// Start-up of the native core and the registry's dispatch overhead.
#include <benchmark/benchmark.h>

#include <iostream>

#include "main/core.h"
#include "support/uuid.h"
#include "testing/test_support.h"

namespace {

using quorvin::Core;
using quorvin::CoreOptions;
using quorvin::Json;

// Owns what a core is given by pointer. A Host must therefore outlive every core started with its
// options, which is why it is declared before them.
struct Host {
  quorvin::SystemClock clock;
  quorvin::NullEventSink events;
  quorvin::MainWindowDirectory windows;
  CoreOptions options(const std::filesystem::path& dir) {
    CoreOptions o;
    o.data_dir = dir;
    o.clock = &clock;
    o.events = &events;
    o.windows = &windows;
    o.platform = "linux-x11";
    return o;
  }
};

// Silences start-up's log lines while benchmarking.
struct QuietStdout {
  // With failbit set, insertions into std::cout do nothing until clear() in the destructor, so the
  // scope of this object decides what is silenced.
  QuietStdout() { std::cout.setstate(std::ios::failbit); }
  ~QuietStdout() { std::cout.clear(); }
};

// Each iteration gets an empty directory, made while the timer is stopped, so every start has to
// create its files.
void BM_StartupFreshFile(benchmark::State& state) {
  Host host;
  QuietStdout quiet;
  for (auto _ : state) {
    state.PauseTiming();
    quorvin::testing::TempDir dir;
    state.ResumeTiming();
    auto core = Core::start(host.options(dir.path()));
    benchmark::DoNotOptimize(core);
    state.PauseTiming();
    // Assigning an error destroys the running core here, with the timer stopped, so its shutdown
    // is not counted.
    core = tl::unexpected<std::string>("");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupFreshFile)->Unit(benchmark::kMillisecond);

// The first start creates the files and is shut down before the loop. Inside the loop the core is
// destroyed at the end of each iteration with the timer running, so these figures include
// shutdown.
void BM_StartupExistingFile(benchmark::State& state) {
  Host host;
  QuietStdout quiet;
  quorvin::testing::TempDir dir;
  { auto first = Core::start(host.options(dir.path())); }
  for (auto _ : state) {
    auto core = Core::start(host.options(dir.path()));
    benchmark::DoNotOptimize(core);
  }
}
BENCHMARK(BM_StartupExistingFile)->Unit(benchmark::kMillisecond);

// Starts one core outside the timed loops. The benchmarks come in pairs, through the registry and
// direct, and the difference within a pair is the cost of dispatch.
class Dispatch : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State&) override {
    QuietStdout quiet;
    core = std::move(*Core::start(host.options(dir.path())));
  }
  void TearDown(benchmark::State&) override { core.reset(); }
  Host host;
  quorvin::testing::TempDir dir;
  std::unique_ptr<Core> core;
};

BENCHMARK_F(Dispatch, GenerateUuidThroughRegistry)(benchmark::State& state) {
  const Json args = Json::object();
  for (auto _ : state) benchmark::DoNotOptimize(core->registry().invoke("generate_uuid", args));
}

// Wraps the value in Json as a command's answer would be, so that building it does not count as
// dispatch.
BENCHMARK_F(Dispatch, GenerateUuidDirect)(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Json(quorvin::new_uuid()));
}

BENCHMARK_F(Dispatch, WorkdayDateThroughRegistry)(benchmark::State& state) {
  const Json args = Json::object();
  for (auto _ : state) benchmark::DoNotOptimize(core->registry().invoke("get_workday_date", args));
}

BENCHMARK_F(Dispatch, WorkdayDateDirect)(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Json(quorvin::workday_date(host.clock.local_now())));
}

}  // namespace

BENCHMARK_MAIN();
