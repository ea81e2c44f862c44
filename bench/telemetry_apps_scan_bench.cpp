// The installed-apps scan over a folder of 500 desktop entries (goal: under
// 50 ms), as "get_system_apps" runs it on every call.
#include <benchmark/benchmark.h>

#include <fstream>

#include "telemetry/installed_apps.h"
#include "testing/test_support.h"

namespace {

// Writes the entries to a temporary folder before the timed loop, so only the scans are measured,
// then checks the last scan's size against the number of files written.
void BM_ScanFiveHundredDesktopEntries(benchmark::State& state) {
  quorvin::testing::TempDir dir;
  auto apps = dir.path() / "applications";
  std::filesystem::create_directories(apps);
  const int count = static_cast<int>(state.range(0));
  // The index makes each file name, Name, Exec and StartupWMClass distinct: with 500, app-0 to
  // app-499.
  for (int i = 0; i < count; ++i) {
    std::ofstream out(apps / ("app-" + std::to_string(i) + ".desktop"));
    out << "[Desktop Entry]\nVersion=1.0\nType=Application\nName=Application " << i
        << "\nName[de]=Anwendung " << i << "\nGenericName=Tool\nComment=Does things number " << i
        << "\nExec=/usr/bin/app-" << i << " %U\nIcon=app-" << i
        << "\nTerminal=false\nCategories=Utility;Development;\nMimeType=text/plain;\nStartupWMClass=App" << i
        << "\n\n[Desktop Action new-window]\nName=New Window\nExec=/usr/bin/app-" << i << " --new-window\n";
  }
  std::size_t found = 0;
  for (auto _ : state) {
    // The list is built and destroyed inside the loop, so its allocation and release count towards
    // the time.
    auto list = quorvin::telemetry::scan_linux_apps({apps});
    found = list.size();
    benchmark::DoNotOptimize(list);
  }
  // A scan that dropped entries would look fast, so a wrong count fails the run.
  if (found != static_cast<std::size_t>(count)) state.SkipWithError("scan missed entries");
  state.counters["entries"] = static_cast<double>(found);
}
BENCHMARK(BM_ScanFiveHundredDesktopEntries)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
