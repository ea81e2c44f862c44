// How soon the monitor sees a switch, and what that costs, on a private X
// display (run through scripts/with-xvfb; bench/telemetry_run.sh does):
//
//   BM_WindowSwitchLatency   xdotool activates the other window -> app_switch
//                            event; p50/p95 over QUORVIN_BENCH_SWITCHES (200)
//   BM_WindowSwitchTickOnly  the same with the wake-ups hidden from the loop:
//                            the 2-second period alone
//   BM_TabReportLatency      a companion's report written to the program's
//                            socket -> tab_switch event
//   BM_MonitorCpuSwitching   monitor CPU over QUORVIN_BENCH_SECONDS (180) with
//                            a real change of application (xterm <-> xmessage)
//                            every 2 s, scaled to one hour
//   ...TickOnly              the same without the wake-ups, for comparison
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "support/clock.h"
#include "telemetry/companion/companion_listener.h"
#include "telemetry/companion/message_frame.h"
#include "telemetry/platform/process_runner.h"
#include "telemetry/platform/x11_monitor.h"
#include "telemetry/telemetry_monitor.h"
#include "testing/test_support.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawnp gives the children this
// process's environment, DISPLAY included.
extern char** environ;

namespace {

using namespace quorvin;
using namespace quorvin::telemetry;
using Steady = std::chrono::steady_clock;

// Only an unset variable gives the fallback. A set one goes through atoi, so text that does not
// begin with a number counts as 0.
int env_int(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

// A program with one window, found by its instance name and closed at the end.
class Program {
 public:
  // Returns once the window exists or the search has failed: with --sync xdotool waits for a
  // match, for at most 20 seconds here. On failure window_ stays empty, which the benchmarks test
  // before they go on. argv is taken by value because posix_spawnp wants pointers to mutable
  // characters, and these must stay valid during the call.
  Program(std::vector<std::string> argv, const std::string& instance) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // posix_spawnp reports failure through its return value, so pid_ is set to -1 by hand to tell
    // the destructor that there is no child.
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    PosixProcessRunner runner;
    auto found = runner.run({"xdotool", "search", "--sync", "--classname", instance}, std::chrono::seconds(20));
    if (found && found->success() && !found->stdout_text.empty()) {
      // xdotool prints one window id per line and the first is kept. Without a newline, find gives
      // npos and substr takes the whole text.
      window_ = found->stdout_text.substr(0, found->stdout_text.find('\n'));
    }
  }
  ~Program() {
    // The test matters beyond tidiness: kill with a pid of -1 would signal every process this user
    // may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      // Collects the exit status, so that no zombie is left behind.
      waitpid(pid_, &status, 0);
    }
  }
  const std::string& window() const { return window_; }

 private:
  pid_t pid_ = -1;
  std::string window_;
};

// The result is dropped on purpose: in the latency runs a failed activation shows up as a wait
// that times out and yields no sample.
void activate(const std::string& window) {
  PosixProcessRunner runner;
  (void)runner.run({"xdotool", "windowactivate", window}, std::chrono::seconds(10));
}

// Each event's arrival, for waiting on a given one.
class WaitingSink final : public EventSink {
 public:
  // Records the event under a key made of its name, the application's name and the tab's URL, as
  // far as the payload has them, for example "telemetry:app-switch Bench Term". wait_for compares
  // the whole key, so a change to this format must be made in the callers' strings too. The time
  // is taken here, so the waiting thread's own wake-up delay is not part of a sample.
  void emit(const std::string& name, const Json& payload) override {
    if (name == "telemetry:event") return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::string what = name;
    if (payload["appInfo"].is_object()) what += " " + payload["appInfo"]["appName"].get<std::string>();
    if (payload["browserTab"].is_object()) what += " " + payload["browserTab"]["url"].get<std::string>();
    seen_.push_back({what, Steady::now()});
    changed_.notify_all();
  }
  // Gives the arrival time of the newest event with exactly this key, or nothing once the limit
  // has passed. The predicate is tested before the first sleep, so an event that came before the
  // call is found as well.
  std::optional<Steady::time_point> wait_for(const std::string& what, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<Steady::time_point> at;
    changed_.wait_for(lock, limit, [&] {
      for (auto it = seen_.rbegin(); it != seen_.rend(); ++it) {
        if (it->first == what) {
          at = it->second;
          break;
        }
      }
      return at.has_value();
    });
    // Forgets everything seen so far, even after a timeout. The same two keys come back on every
    // second switch, and an old entry would otherwise answer the next wait at once.
    seen_.clear();
    return at;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Steady::time_point>> seen_;
};

// Counts the switches the monitor reported, and keeps nothing.
class CountingSink final : public EventSink {
 public:
  // Does as little as possible, because its work is part of the CPU time being measured. The
  // counter is atomic since the monitor's threads may raise it while the benchmark's thread reads
  // it.
  void emit(const std::string& name, const Json&) override {
    if (name == "telemetry:app-switch") switches.fetch_add(1);
  }
  std::atomic<std::uint64_t> switches{0};
};

// The probe as it was before the wake-ups: only the period samples it.
class TickOnlyProbe final : public PlatformMonitor {
 public:
  // Passes on just the queries overridden below. Any other virtual of PlatformMonitor gets the
  // base class's answer and not inner's, so a new query that the monitor needs for sampling has to
  // be forwarded here too.
  explicit TickOnlyProbe(std::shared_ptr<PlatformMonitor> inner) : inner_(std::move(inner)) {}
  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override { return inner_->get_frontmost_app(); }
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override { return inner_->get_idle_time_seconds(); }
  std::string platform_name() const override { return inner_->platform_name(); }
  bool is_browser(const std::optional<std::string>& id) const override { return inner_->is_browser(id); }
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>& id) override {
    return inner_->get_browser_tab(id);
  }

 private:
  std::shared_ptr<PlatformMonitor> inner_;
};

// Desktop entries naming the two bench programs, the second as a browser.
std::shared_ptr<AppResolver> bench_resolver(const std::filesystem::path& dir) {
  // The Name values are what the sinks' keys contain, and the StartupWMClass values match the
  // class or instance name the programs are started with. Each ofstream is a temporary that closes
  // at the end of its statement, so both files are complete before the resolver is built.
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "qv-term.desktop") << "[Desktop Entry]\nType=Application\nName=Bench Term\nExec=xterm\n"
                                            "StartupWMClass=qvterm\n";
  std::ofstream(dir / "qv-bench-chromium.desktop") << "[Desktop Entry]\nType=Application\nName=Bench Browser\n"
                                                      "Exec=xmessage\nStartupWMClass=qvmsg\n";
  return std::make_shared<AppResolver>(std::vector<std::filesystem::path>{dir});
}

// Reports nothing for an empty list, which also keeps size() - 1 from wrapping round. The list is
// a copy, so sorting it leaves the caller's order alone.
void percentiles(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  // Takes the sample at the nearest rank, without interpolation. With 200 samples p95 is 0.95 *
  // 199 + 0.5 = 189.55, hence index 189, and p50 is index 100.
  auto at = [&](double p) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * (ms.size() - 1) + 0.5))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = ms.back();
  state.counters["samples"] = static_cast<double>(ms.size());
}

// Switches back and forth between two real windows and times each switch from the request to the
// event's arrival in the sink. wake chooses between the bare X11 probe and the one wrapped in
// TickOnlyProbe; the rest of the setup is the same, so the two results can be compared.
void window_latency(benchmark::State& state, bool wake) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (run through scripts/with-xvfb)");
    return;
  }
  quorvin::testing::TempDir dir;
  Program term({"xterm", "-class", "qvterm", "-name", "qvterm"}, "qvterm");
  Program msg({"xmessage", "-name", "qvmsg", "Quorvin bench"}, "qvmsg");
  if (term.window().empty() || msg.window().empty()) {
    state.SkipWithError("needs xterm, xmessage and xdotool");
    return;
  }
  std::shared_ptr<PlatformMonitor> probe = std::make_shared<X11Monitor>("", bench_resolver(dir.path()));
  if (!wake) probe = std::make_shared<TickOnlyProbe>(probe);
  const int switches = env_int("QUORVIN_BENCH_SWITCHES", 200);
  std::vector<double> ms;
  for (auto _ : state) {
    SystemClock clock;
    WaitingSink sink;
    auto emitter = std::make_shared<TelemetryEventEmitter>(clock);
    emitter->set_app_handle(&sink);
    // Declared last so that it is destroyed first, while the emitter, the sink and the clock still
    // exist.
    TelemetryMonitor monitor(emitter, probe, "linux-x11");
    // The terminal is in front before the session begins, so the first switch of the loop, to
    // xmessage, is a real change.
    activate(term.window());
    monitor.start_session("bench", {});
    // Lets the monitor report its starting application first, and clears that event from the sink
    // before timing begins.
    sink.wait_for("telemetry:app-switch Bench Term", std::chrono::seconds(10));
    // The fixed seed repeats the same pauses on each run, and 0 to 1999 ms covers one whole
    // 2-second period.
    std::mt19937 random(12);
    std::uniform_int_distribution<int> phase_ms(0, 1999);
    for (int i = 0; i < switches; ++i) {
      bool to_msg = i % 2 == 0;
      // Waiting for one switch's event and switching at once would always
      // land just after a tick; a random pause spreads the switches over the
      // period as a person's would be.
      if (!wake) std::this_thread::sleep_for(std::chrono::milliseconds(phase_ms(random)));
      // Taken before xdotool is spawned, so each sample includes the time that program needs to
      // start and act.
      auto asked = Steady::now();
      activate(to_msg ? msg.window() : term.window());
      auto seen = sink.wait_for(to_msg ? "telemetry:app-switch Bench Browser" : "telemetry:app-switch Bench Term",
                                std::chrono::seconds(10));
      // A switch that timed out adds no sample. The percentiles then cover only the switches that
      // were seen, and a "samples" counter below the requested number shows the loss.
      if (seen) ms.push_back(std::chrono::duration<double, std::milli>(*seen - asked).count());
    }
    monitor.stop_session();
  }
  percentiles(state, ms);
}

void BM_WindowSwitchLatency(benchmark::State& state) { window_latency(state, true); }
void BM_WindowSwitchTickOnly(benchmark::State& state) { window_latency(state, false); }

// Plays the companion's side of the socket: it starts a listener, connects to it, says hello as
// the bench browser and then sends tab reports while that browser is in front. The window stays
// the same throughout, so the events waited for come from the reports alone.
void BM_TabReportLatency(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (run through scripts/with-xvfb)");
    return;
  }
  quorvin::testing::TempDir dir;
  Program msg({"xmessage", "-name", "qvmsg", "Quorvin bench"}, "qvmsg");
  if (msg.window().empty()) {
    state.SkipWithError("needs xmessage and xdotool");
    return;
  }
  SystemClock clock;
  auto hub = std::make_shared<companion::CompanionHub>(clock);
  auto listener = companion::CompanionListener::start(hub, dir.path() / "runtime");
  if (!listener) {
    state.SkipWithError(listener.error().c_str());
    return;
  }
  auto host = companion::connect_unix((*listener)->socket_path());
  auto send = [&](const Json& message) {
    companion::write_all(host->get(), *companion::encode_frame(message.dump(), companion::kMaxInboundBytes));
  };
  // xmessage sets no _NET_WM_PID: the desktop id names the browser.
  send(Json{{"type", "hello"}, {"browserExe", "bench-chromium"}});
  // The probe gets the same hub as the listener, which is how a report read from the socket can
  // reach the monitor.
  auto probe = std::make_shared<X11Monitor>("", bench_resolver(dir.path() / "apps"), hub);
  const int reports = env_int("QUORVIN_BENCH_SWITCHES", 200);
  std::vector<double> ms;
  for (auto _ : state) {
    WaitingSink sink;
    auto emitter = std::make_shared<TelemetryEventEmitter>(clock);
    emitter->set_app_handle(&sink);
    TelemetryMonitor monitor(emitter, probe, "linux-x11");
    activate(msg.window());
    monitor.start_session("bench", {});
    sink.wait_for("telemetry:app-switch Bench Browser", std::chrono::seconds(10));
    for (int i = 0; i < reports; ++i) {
      // A new URL for each report makes every one a change of tab and gives it a key of its own,
      // so a late event from an earlier report cannot be taken for this one.
      std::string url = "https://site" + std::to_string(i) + ".example/";
      auto sent = Steady::now();
      send(Json{{"type", "tab"}, {"url", url}, {"title", "Site"}, {"at", clock.now_ms()}, {"focused", i == 0}});
      auto seen = sink.wait_for("telemetry:tab-switch Bench Browser " + url, std::chrono::seconds(10));
      if (seen) ms.push_back(std::chrono::duration<double, std::milli>(*seen - sent).count());
    }
    monitor.stop_session();
  }
  percentiles(state, ms);
}

// Adds up the CPU time of all threads of this process but not that of its children, which is why
// the switching can be left to another process.
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Measures what a session costs while another process changes the window in front. This thread
// sleeps through the span, so nearly all the CPU time counted belongs to the monitor.
void monitor_cpu(benchmark::State& state, bool wake) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (run through scripts/with-xvfb)");
    return;
  }
  quorvin::testing::TempDir dir;
  Program term({"xterm", "-class", "qvterm", "-name", "qvterm"}, "qvterm");
  Program msg({"xmessage", "-name", "qvmsg", "Quorvin bench"}, "qvmsg");
  if (term.window().empty() || msg.window().empty()) {
    state.SkipWithError("needs xterm, xmessage and xdotool");
    return;
  }
  const int span = env_int("QUORVIN_BENCH_SECONDS", 180);
  std::shared_ptr<PlatformMonitor> probe = std::make_shared<X11Monitor>("", bench_resolver(dir.path()));
  if (!wake) probe = std::make_shared<TickOnlyProbe>(probe);
  for (auto _ : state) {
    SystemClock clock;
    CountingSink sink;
    auto emitter = std::make_shared<TelemetryEventEmitter>(clock);
    emitter->set_app_handle(&sink);
    TelemetryMonitor monitor(emitter, probe, "linux-x11");
    // A separate shell does the switching, so spawning xdotool every two
    // seconds costs this process nothing; only the monitor's threads count.
    std::string script = "while :; do xdotool windowactivate " + msg.window() + "; sleep 2; xdotool windowactivate " +
                         term.window() + "; sleep 2; done";
    // Points into script, which therefore has to outlive the spawn. The const_cast below only
    // satisfies posix_spawnp's signature; the call does not modify the strings.
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    pid_t switcher = -1;
    // Read before start_session, and again after stop_session, so starting and ending the
    // monitor's threads is counted as well.
    double before = process_cpu_seconds();
    auto started = Steady::now();
    monitor.start_session("bench", {});
    if (posix_spawnp(&switcher, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) switcher = -1;
    std::this_thread::sleep_for(std::chrono::seconds(span));
    if (switcher > 0) {
      kill(switcher, SIGTERM);
      int status;
      // Waits until the shell is gone, so that its loop starts no further switch while the monitor
      // stops and the windows close.
      waitpid(switcher, &status, 0);
    }
    monitor.stop_session();
    double used = process_cpu_seconds() - before;
    double wall = std::chrono::duration<double>(Steady::now() - started).count();
    state.counters["cpu_s_measured"] = used;
    state.counters["wall_s"] = wall;
    // Scales by the time measured and not by the span asked for: 1.5 CPU seconds over 180 seconds
    // come to 30 per hour.
    state.counters["cpu_s_per_hour"] = used * 3600.0 / wall;
    state.counters["app_switches"] = static_cast<double>(sink.switches.load());
  }
}

void BM_MonitorCpuSwitching(benchmark::State& state) { monitor_cpu(state, true); }
void BM_MonitorCpuSwitchingTickOnly(benchmark::State& state) { monitor_cpu(state, false); }

}  // namespace

// One iteration each, because the bodies repeat the work themselves and a run can last minutes.
// Real time is reported since the main thread mostly waits, which its CPU time would hide.
BENCHMARK(BM_WindowSwitchLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WindowSwitchTickOnly)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_TabReportLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MonitorCpuSwitching)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MonitorCpuSwitchingTickOnly)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
