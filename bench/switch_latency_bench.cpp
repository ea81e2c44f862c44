// What a window switch costs the activity monitor on the desktop it runs on,
// measured on the monitor the program itself runs: the probe comes from the
// platform factory for the detected platform, exactly as the program creates
// it, inside a real monitor loop at its 2 s period. Two measurements:
//
//   switch_latency_bench latency [--switches N] NAME_A 'COMMAND_A' NAME_B 'COMMAND_B'
//     Runs COMMAND_A, COMMAND_B, COMMAND_A, ... (each through /bin/sh) N times
//     (default 200) and times each from the command's return to the loop's
//     "telemetry:app-switch" event naming the application switched to
//     (NAME_A / NAME_B, the desktop entries' names), and from the command's
//     start (which adds starting /bin/sh and the tool, a few ms). Prints p50,
//     p95 and the largest of each, and every switch the monitor missed within
//     2 s. A compositor may send the window's events before the tool has
//     exited: the time from the return is then negative, and counted.
//
//   switch_latency_bench cpu [--seconds S] [--every-ms M] NAME_A 'COMMAND_A' NAME_B 'COMMAND_B'
//     Lets the loop run for S seconds (default 180) while a separate process
//     switches between the two windows every M ms (default 2000), and prints
//     the CPU time this process (the monitor and nothing else) used, scaled
//     to one hour.
//
// The desktop, the windows and the commands come from bench/switch_latency.sh,
// which starts one session per backend; the program only needs the session's
// environment (DISPLAY, or WAYLAND_DISPLAY and the desktop's own variables).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/clock.h"
#include "support/event_sink.h"
#include "support/platform.h"
#include "telemetry/platform/factory.h"
#include "telemetry/telemetry_monitor.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
  std::string name;
  std::string command;
};

// Every app-switch event the loop emits, with the moment it reached the sink.
class SwitchSink final : public quorvin::EventSink {
 public:
  void emit(const std::string& name, const quorvin::Json& payload) override {
    if (name != "telemetry:app-switch") return;
    auto at = Clock::now();
    std::string app;
    if (payload.contains("appInfo") && payload["appInfo"].is_object()) app = payload["appInfo"].value("appName", "");
    std::lock_guard<std::mutex> lock(mutex_);
    switches_.push_back({at, app});
    ++total_;
    changed_.notify_all();
  }

  // The first switch to `app` at or after `since`, if it comes before `deadline`.
  bool wait_for(const std::string& app, Clock::time_point since, Clock::time_point deadline, Clock::time_point* at) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!switches_.empty() && switches_.front().at < since) switches_.pop_front();
      for (const auto& seen : switches_) {
        if (seen.app == app) {
          *at = seen.at;
          return true;
        }
      }
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
        for (const auto& seen : switches_) {
          if (seen.app == app && seen.at >= since) {
            *at = seen.at;
            return true;
          }
        }
        return false;
      }
    }
  }

  // Every switch event so far.
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
  }

 private:
  struct Seen {
    Clock::time_point at;
    std::string app;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Seen> switches_;
  std::size_t total_ = 0;
};

bool run_shell(const std::string& command) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  // Nearest rank: the smallest value with at least p of the values at or below it.
  std::size_t rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p * static_cast<double>(values.size()))));
  return values[std::min(rank, values.size()) - 1];
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Monitor {
  quorvin::SystemClock clock;
  SwitchSink sink;
  std::shared_ptr<quorvin::telemetry::TelemetryEventEmitter> emitter;
  std::unique_ptr<quorvin::telemetry::TelemetryMonitor> monitor;
  std::string platform;
  std::string backend;

  Monitor() {
    platform = quorvin::detect_platform();
    auto probe = quorvin::telemetry::create_platform_monitor(platform);
    backend = probe->backend_name();
    emitter = std::make_shared<quorvin::telemetry::TelemetryEventEmitter>(clock);
    emitter->set_app_handle(&sink);
    monitor = std::make_unique<quorvin::telemetry::TelemetryMonitor>(emitter, probe, platform);
  }
};

int usage() {
  std::fprintf(stderr,
               "usage: switch_latency_bench latency [--switches N] NAME_A CMD_A NAME_B CMD_B\n"
               "       switch_latency_bench cpu [--seconds S] [--every-ms M] NAME_A CMD_A NAME_B CMD_B\n");
  return 2;
}

int latency(int switches, const Target targets[2]) {
  // Start on B, so that the first measured switch (to A) is a change.
  if (!run_shell(targets[1].command)) {
    std::fprintf(stderr, "switch command failed: %s\n", targets[1].command.c_str());
    return 1;
  }
  Monitor m;
  m.monitor->start_session("bench", {});
  Clock::time_point seen;
  if (!m.sink.wait_for(targets[1].name, Clock::time_point(), Clock::now() + std::chrono::seconds(10), &seen)) {
    std::fprintf(stderr, "the monitor never reported %s in front (%zu switch events)\n", targets[1].name.c_str(),
                 m.sink.count());
    m.monitor->stop_session();
    return 1;
  }
  std::vector<double> from_return, from_start;
  int missed = 0;
  for (int i = 0; i < switches; ++i) {
    const Target& to = targets[i % 2 == 0 ? 0 : 1];
    auto started = Clock::now();
    if (!run_shell(to.command)) {
      std::fprintf(stderr, "switch command failed: %s\n", to.command.c_str());
      m.monitor->stop_session();
      return 1;
    }
    auto returned = Clock::now();
    Clock::time_point at;
    // An event can come before the command's process has been reaped.
    if (m.sink.wait_for(to.name, started, returned + std::chrono::seconds(2), &at)) {
      from_return.push_back(ms(at - returned));
      from_start.push_back(ms(at - started));
    } else {
      ++missed;
      std::fprintf(stderr, "switch %d to %s: no event within 2 s\n", i + 1, to.name.c_str());
    }
  }
  m.monitor->stop_session();
  if (from_return.empty()) return 1;
  std::printf("backend=%s platform=%s switches=%d seen=%zu missed=%d\n", m.backend.c_str(), m.platform.c_str(),
              switches, from_return.size(), missed);
  std::size_t early = static_cast<std::size_t>(
      std::count_if(from_return.begin(), from_return.end(), [](double v) { return v < 0; }));
  std::printf("from_return_ms p50=%.1f p95=%.1f max=%.1f before_return=%zu\n", percentile(from_return, 0.5),
              percentile(from_return, 0.95), *std::max_element(from_return.begin(), from_return.end()), early);
  std::printf("from_command_start_ms p50=%.1f p95=%.1f max=%.1f\n", percentile(from_start, 0.5),
              percentile(from_start, 0.95), *std::max_element(from_start.begin(), from_start.end()));
  std::printf("load %s\n", load_average().c_str());
  return missed == 0 ? 0 : 1;
}

int cpu(int seconds, int every_ms, const Target targets[2]) {
  if (!run_shell(targets[1].command)) {
    std::fprintf(stderr, "switch command failed: %s\n", targets[1].command.c_str());
    return 1;
  }
  // The switching runs in a child forked before any thread exists, so none of
  // its work (nor that of the commands it starts) is counted as the monitor's.
  pid_t switcher = fork();
  if (switcher < 0) return 1;
  if (switcher == 0) {
    auto next = Clock::now();
    for (int i = 0;; ++i) {
      next += std::chrono::milliseconds(every_ms);
      std::this_thread::sleep_until(next);
      run_shell(targets[i % 2].command);
    }
  }
  Monitor m;
  m.monitor->start_session("bench", {});
  // The hour is the steady state: the clock starts once the first sample is
  // through (the probe's connection, the first scan of the desktop entries).
  Clock::time_point first;
  if (!m.sink.wait_for(targets[1].name, Clock::time_point(), Clock::now() + std::chrono::seconds(10), &first)) {
    std::fprintf(stderr, "the monitor never reported %s in front\n", targets[1].name.c_str());
  }
  std::size_t events_before = m.sink.count();
  std::string load_before = load_average();
  double cpu_before = process_cpu_seconds();
  auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double used = process_cpu_seconds() - cpu_before;
  double wall = std::chrono::duration<double>(Clock::now() - started).count();
  std::size_t events = m.sink.count() - events_before;
  m.monitor->stop_session();
  kill(switcher, SIGTERM);
  waitpid(switcher, nullptr, 0);
  std::printf("backend=%s platform=%s seconds=%.1f switch_events=%zu cpu_s=%.4f cpu_s_per_hour=%.3f load_before=%s "
              "load_after=%s\n",
              m.backend.c_str(), m.platform.c_str(), wall, events, used, used * 3600.0 / wall, load_before.c_str(),
              load_average().c_str());
  // A monitor that saw no switches measured an idle loop, not the path in question.
  return events >= static_cast<std::size_t>(seconds * 1000 / every_ms / 2) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string mode = argv[1];
  int switches = 200, seconds = 180, every_ms = 2000;
  std::vector<std::string> rest;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--switches" && i + 1 < argc) switches = std::atoi(argv[++i]);
    else if (arg == "--seconds" && i + 1 < argc) seconds = std::atoi(argv[++i]);
    else if (arg == "--every-ms" && i + 1 < argc) every_ms = std::atoi(argv[++i]);
    else rest.push_back(arg);
  }
  if (rest.size() != 4 || switches < 1 || seconds < 1 || every_ms < 1) return usage();
  const Target targets[2] = {{rest[0], rest[1]}, {rest[2], rest[3]}};
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (mode == "latency") return latency(switches, targets);
  if (mode == "cpu") return cpu(seconds, every_ms, targets);
  return usage();
}
