// CPU time the running monitor costs: the real loop with the X11 probe at
// the 2 s period, measured with getrusage over a few minutes and scaled to
// one hour (goal: under 1 CPU-second per hour). Needs a display: run it
// through scripts/with-xvfb. QUORVIN_BENCH_SECONDS sets the measured span
// (default 180).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <thread>

#include "support/clock.h"
#include "support/event_sink.h"
#include "telemetry/platform/process_runner.h"
#include "telemetry/platform/x11_monitor.h"
#include "telemetry/telemetry_monitor.h"

extern char** environ;

namespace {

// An xterm in front, so every tick samples a real window (title, class,
// desktop-entry match) rather than an empty desktop.
class FrontWindow {
 public:
  FrontWindow() {
    const char* argv[] = {"xterm", "-class", "QvBench", "-name", "qvbench", "-T", "bench window", nullptr};
    if (posix_spawnp(&pid_, "xterm", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    quorvin::telemetry::PosixProcessRunner runner;
    auto found = runner.run({"xdotool", "search", "--sync", "--classname", "qvbench"}, std::chrono::seconds(20));
    if (found && found->success() && !found->stdout_text.empty()) {
      std::string id = found->stdout_text.substr(0, found->stdout_text.find('\n'));
      ok_ = runner.run({"xdotool", "windowactivate", "--sync", id}, std::chrono::seconds(10)).has_value();
    }
  }
  ~FrontWindow() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The scheduler's exact account of the same CPU time (getrusage may be
// sampled at timer ticks, which is coarse for short wake-ups).
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

void BM_MonitorCpuPerHour(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (run through scripts/with-xvfb)");
    return;
  }
  const char* configured = std::getenv("QUORVIN_BENCH_SECONDS");
  const int span = configured != nullptr ? std::atoi(configured) : 180;
  FrontWindow window;
  if (!window.ok()) {
    state.SkipWithError("needs xterm and xdotool");
    return;
  }
  auto probe = std::make_shared<quorvin::telemetry::X11Monitor>();
  if (!probe->get_frontmost_app()) {
    state.SkipWithError("no active window to sample");
    return;
  }
  for (auto _ : state) {
    quorvin::SystemClock clock;
    quorvin::NullEventSink sink;
    auto emitter = std::make_shared<quorvin::telemetry::TelemetryEventEmitter>(clock);
    emitter->set_app_handle(&sink);
    quorvin::telemetry::TelemetryMonitor monitor(emitter, probe, "linux-x11");
    double before = cpu_seconds();
    double precise_before = process_cpu_seconds();
    auto started = std::chrono::steady_clock::now();
    monitor.start_session("bench", {});
    // This thread only waits; every CPU cycle of the process is the loop's.
    std::this_thread::sleep_for(std::chrono::seconds(span));
    monitor.stop_session();
    double used = cpu_seconds() - before;
    double precise = process_cpu_seconds() - precise_before;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["cpu_s_measured"] = used;
    state.counters["wall_s"] = wall;
    state.counters["cpu_s_per_hour"] = used * 3600.0 / wall;
    state.counters["clock_cpu_s_per_hour"] = precise * 3600.0 / wall;
  }
}
BENCHMARK(BM_MonitorCpuPerHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
