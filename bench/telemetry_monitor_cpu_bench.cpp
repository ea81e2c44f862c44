// CPU time the running monitor costs: the real loop with the X11 probe at
// the 2 s period, measured with getrusage over a few minutes and scaled to
// one hour (goal: under 1 CPU-second per hour). Needs a display: run it
// through scripts/with-xvfb. QUORVIN_BENCH_SECONDS sets the measured span
// (default 180).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/clock.h"
#include "support/event_sink.h"
#include "telemetry/platform/x11_monitor.h"
#include "telemetry/telemetry_monitor.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_MonitorCpuPerHour(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (run through scripts/with-xvfb)");
    return;
  }
  const char* configured = std::getenv("QUORVIN_BENCH_SECONDS");
  const int span = configured != nullptr ? std::atoi(configured) : 180;
  for (auto _ : state) {
    quorvin::SystemClock clock;
    quorvin::NullEventSink sink;
    auto emitter = std::make_shared<quorvin::telemetry::TelemetryEventEmitter>(clock);
    emitter->set_app_handle(&sink);
    quorvin::telemetry::TelemetryMonitor monitor(emitter, std::make_shared<quorvin::telemetry::X11Monitor>(),
                                                 "linux-x11");
    double before = cpu_seconds();
    auto started = std::chrono::steady_clock::now();
    monitor.start_session("bench", {});
    // This thread only waits; every CPU cycle of the process is the loop's.
    std::this_thread::sleep_for(std::chrono::seconds(span));
    monitor.stop_session();
    double used = cpu_seconds() - before;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["cpu_s_measured"] = used;
    state.counters["wall_s"] = wall;
    state.counters["cpu_s_per_hour"] = used * 3600.0 / wall;
  }
}
BENCHMARK(BM_MonitorCpuPerHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
