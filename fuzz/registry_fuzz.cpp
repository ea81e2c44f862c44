// libFuzzer target: arbitrary command names and argument JSON through the
// whole registry over a real (temporary) database. Any crash, sanitizer report
// or exception escaping invoke() is a bug.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "bridge/json_depth.h"
#include "main/core.h"
#include "support/clock.h"
#include "telemetry/platform/factory.h"
#include "telemetry/platform/scripted_monitor.h"
#include "testing/recording_window_host.h"

namespace {

struct Harness {
  quorvin::ManualClock clock{1740830400000, 0};
  quorvin::NullEventSink events;
  quorvin::testing::RecordingWindowHost window;
  quorvin::MainWindowDirectory windows;
  std::unique_ptr<quorvin::Core> core;

  Harness() {
    windows.set_main(&window);
    char dir[] = "/tmp/quorvin-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) abort();
    quorvin::CoreOptions options;
    options.data_dir = dir;
    options.clock = &clock;
    options.events = &events;
    options.windows = &windows;
    options.platform = "linux-x11";
    // A scripted probe: the monitor commands run for real without reading
    // the fuzzing machine's desktop.
    options.monitor = std::make_shared<quorvin::telemetry::ScriptedMonitor>(clock);
    options.processes = quorvin::telemetry::create_process_runner();
    auto started = quorvin::Core::start(std::move(options));
    if (!started) abort();
    core = std::move(*started);
  }
};

// Commands that act outside the process are left out: they would focus
// windows, launch applications, open settings or install a GNOME extension on
// the fuzzing machine.
bool excluded(const std::string& name) {
  return name == "focus_app" || name == "minimize_app" ||
         name == "close_browser_tab" || name == "open_system_permissions" || name == "request_permission" ||
         name == "install_gnome_extension";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  static const auto names = harness.core->registry().names();
  if (size < 1) return 0;
  // First byte picks a known command (or, above the table, uses the text up
  // to the first newline as the name); the rest is the argument JSON.
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string name;
  if (data[0] < names.size()) {
    name = names[data[0]];
  } else {
    auto newline = input.find('\n');
    name = input.substr(0, newline);
    input = newline == std::string::npos ? std::string() : input.substr(newline + 1);
  }
  if (excluded(name)) return 0;
  // The same parse both bridges use, so what they would refuse as too deep
  // never reaches a command; refused text is passed on as a plain string.
  auto args = quorvin::bridge::parse_outside_json(input).value_or(quorvin::Json(input));
  (void)harness.core->registry().invoke(name, args);
  // libFuzzer checks for leaks after an input while it believes no other
  // thread allocates; a monitor loop left running would allocate beside that
  // check and be reported as leaking. Each input that starts one stops it.
  // (Monitors running beside other commands are the command hammer's test.)
  if (name == "start_telemetry_monitor") (void)harness.core->registry().invoke("stop_telemetry_monitor", quorvin::Json::object());
  return 0;
}
