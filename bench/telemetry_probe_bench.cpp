// One X11 sample (what the monitor does every tick) against learning the same
// facts by starting processes per sample (xdotool for the active window's
// title, xprop for its class and pid). Needs a display: run it through
// scripts/with-xvfb. Goal: the sample at least 100x cheaper. Measured with and
// without the watch of the active window that runs during a session.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "telemetry/platform/process_runner.h"
#include "telemetry/platform/x11_monitor.h"

extern char** environ;

namespace {

using quorvin::telemetry::PosixProcessRunner;

// An xterm in front for the whole run.
class FrontWindow {
 public:
  FrontWindow() {
    const char* argv[] = {"xterm", "-class", "QvBench", "-name", "qvbench", "-T", "bench window", nullptr};
    if (posix_spawnp(&pid_, "xterm", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    PosixProcessRunner runner;
    for (int i = 0; i < 200; ++i) {
      auto found = runner.run({"xdotool", "search", "--sync", "--classname", "qvbench"}, std::chrono::seconds(10));
      if (found && found->success() && !found->stdout_text.empty()) {
        id_ = found->stdout_text.substr(0, found->stdout_text.find('\n'));
        runner.run({"xdotool", "windowactivate", "--sync", id_}, std::chrono::seconds(10));
        break;
      }
    }
  }
  ~FrontWindow() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  const std::string& id() const { return id_; }

 private:
  pid_t pid_ = -1;
  std::string id_;
};

FrontWindow& front() {
  static FrontWindow window;
  return window;
}

bool have_display(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr || front().id().empty()) {
    state.SkipWithError("needs an X display with xterm and xdotool (run through scripts/with-xvfb)");
    return false;
  }
  return true;
}

// One sample after another; `watched` samples while the probe watches the
// active window, as it does during a session: between switches a sample then
// answers from its last reading (a switch costs the round trip).
void x11_samples(benchmark::State& state, bool watched) {
  if (!have_display(state)) return;
  quorvin::telemetry::X11Monitor probe;
  std::shared_ptr<void> watch;
  if (watched) watch = probe.watch_changes([] {});
  for (auto _ : state) {
    auto sample = probe.get_frontmost_app();
    if (!sample) {
      state.SkipWithError(sample.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(sample);
  }
}

void BM_X11Sample(benchmark::State& state) { x11_samples(state, false); }
BENCHMARK(BM_X11Sample)->Unit(benchmark::kMicrosecond);

void BM_X11SampleWatched(benchmark::State& state) { x11_samples(state, true); }
BENCHMARK(BM_X11SampleWatched)->Unit(benchmark::kMicrosecond);

void BM_ProcessPerSample(benchmark::State& state) {
  if (!have_display(state)) return;
  PosixProcessRunner runner;
  for (auto _ : state) {
    auto title = runner.run({"xdotool", "getactivewindow", "getwindowname"});
    auto props = runner.run({"xprop", "-id", front().id(), "WM_CLASS", "_NET_WM_PID"});
    if (!title || !props || !title->success() || !props->success()) {
      state.SkipWithError("xdotool or xprop failed");
      break;
    }
    benchmark::DoNotOptimize(title);
    benchmark::DoNotOptimize(props);
  }
}
BENCHMARK(BM_ProcessPerSample)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
