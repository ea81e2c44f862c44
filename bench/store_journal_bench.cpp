// Save and badge-evaluation latency on the store as the program opens it, in
// the journal it used before (SQLite's rollback journal, synchronous=FULL)
// and in the write-ahead log it uses now (synchronous=FULL as well). Every
// command runs on the GTK main thread, so these are the page's stalls.
//
// Each round opens fresh stores of both modes in the system's temporary
// directory and alternates single commands between them; the machine's load
// average is printed beside each round. No sample is dropped. The program's
// own log lines (badge unlocks) are kept off the table. Beside them, in the
// same loop, the disk's floor: one 4 KB overwrite of a file in the same
// directory and its fdatasync, which a durable commit cannot undercut.
//
//   store_journal_bench [ROUNDS=3] [SAVES=1000] [EVALUATIONS=60]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "bench_badges.h"
#include "bench_records.h"
#include "commands/commands.h"
#include "testing/program_store.h"
#include "testing/test_support.h"

namespace {

using quorvin::Json;
using quorvin::testing::TestContext;
using Clock = std::chrono::steady_clock;

struct Mode {
  const char* name;
  bool wal;
};
constexpr Mode kModes[] = {{"rollback journal (before)", false}, {"write-ahead log (now)", true}};

double ms_since(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(index, samples.size() - 1)];
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " " + five;
}

void check(const quorvin::Result& result, const char* what) {
  if (!result) throw std::runtime_error(std::string(what) + ": " + result.error());
}

std::unique_ptr<TestContext> program_store(const Mode& mode) {
  auto t = std::make_unique<TestContext>(quorvin::testing::program_store());
  if (!mode.wal) t->exec("PRAGMA journal_mode = DELETE");
  quorvin::commands::register_data_commands(t->registry, t->context);
  quorvin::commands::register_badge_commands(t->registry, t->context);
  return t;
}

// A 4 KB block rewritten and synced in place: what one durable write costs
// this disk, with nothing of SQLite's around it.
class SyncFloor {
 public:
  SyncFloor() {
    std::string path = (std::filesystem::temp_directory_path() / "quorvin-sync-floor-XXXXXX").string();
    fd_ = ::mkstemp(path.data());
    if (fd_ < 0) throw std::runtime_error("cannot create " + path);
    ::unlink(path.c_str());
    block_.assign(4096, 'q');
    if (::pwrite(fd_, block_.data(), block_.size(), 0) != static_cast<ssize_t>(block_.size()) || ::fsync(fd_) != 0) {
      throw std::runtime_error("cannot write " + path);
    }
  }
  ~SyncFloor() { ::close(fd_); }
  SyncFloor(const SyncFloor&) = delete;
  SyncFloor& operator=(const SyncFloor&) = delete;

  double sample_ms() {
    const auto begin = Clock::now();
    if (::pwrite(fd_, block_.data(), block_.size(), 0) != static_cast<ssize_t>(block_.size()) || ::fdatasync(fd_) != 0) {
      throw std::runtime_error("the floor's write failed");
    }
    return ms_since(begin);
  }

 private:
  int fd_ = -1;
  std::string block_;
};

struct Figures {
  std::vector<double> saves;
  std::vector<double> fresh_evaluations;
  std::vector<double> evaluations;
  double commits_per_evaluation = 0;
};

// One round: the two modes' stores side by side, every single save and
// evaluation alternating between them, so that a burst of load from
// elsewhere falls on both alike.
std::array<Figures, 2> measure_round(int round, int saves, int evaluations, std::vector<double>& floor) {
  std::array<Figures, 2> out;
  auto order = [round](int i, int k) { return (round + i + k) % 2; };
  {
    std::array<std::unique_ptr<TestContext>, 2> stores{program_store(kModes[0]), program_store(kModes[1])};
    SyncFloor sync_floor;
    for (int i = 0; i < saves; ++i) {
      const Json args = {{"session", quorvin::bench::heavy_session(i)}};
      floor.push_back(sync_floor.sample_ms());
      for (int k = 0; k < 2; ++k) {
        const int m = order(i, k);
        const auto begin = Clock::now();
        check(stores[m]->invoke("save_session", args), "save_session");
        out[m].saves.push_back(ms_since(begin));
      }
    }
  }
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; k < 2; ++k) {
      const int m = order(i, k);
      auto t = program_store(kModes[m]);
      const auto begin = Clock::now();
      check(t->invoke("evaluate_badges_for_session", quorvin::bench::session_stats()), "evaluate (fresh)");
      out[m].fresh_evaluations.push_back(ms_since(begin));
    }
  }
  std::array<std::unique_ptr<TestContext>, 2> stores{program_store(kModes[0]), program_store(kModes[1])};
  std::array<std::int64_t, 2> before{};
  for (int m = 0; m < 2; ++m) {
    quorvin::bench::fill_year(*stores[m]);
    stores[m]->set_local_time("2025-03-01T18:00:00");
    before[m] = quorvin::bench::commits(*stores[m]);
  }
  for (int i = 0; i < evaluations; ++i) {
    for (int k = 0; k < 2; ++k) {
      const int m = order(i, k);
      const auto begin = Clock::now();
      check(stores[m]->invoke("evaluate_badges_for_session", quorvin::bench::session_stats()), "evaluate");
      out[m].evaluations.push_back(ms_since(begin));
      stores[m]->clock.advance_ms(24LL * 60 * 60 * 1000);  // tomorrow's session
    }
  }
  for (int m = 0; m < 2; ++m) {
    out[m].commits_per_evaluation =
        static_cast<double>(quorvin::bench::commits(*stores[m]) - before[m]) / static_cast<double>(evaluations);
  }
  return out;
}

void print_summary(const char* what, const std::map<std::string, std::vector<double>>& by_mode) {
  for (const Mode& mode : kModes) {
    const auto& values = by_mode.at(mode.name);
    std::printf("  %-26s %-28s min %7.3f ms  median %7.3f ms  (%zu rounds)\n", what, mode.name,
                *std::min_element(values.begin(), values.end()), percentile(values, 0.5), values.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const int saves = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int evaluations = argc > 3 ? std::atoi(argv[3]) : 60;
  if (rounds < 1 || saves < 1 || evaluations < 1) {
    std::fprintf(stderr, "usage: %s [ROUNDS>=1] [SAVES>=1] [EVALUATIONS>=1]\n", argv[0]);
    return 2;
  }
  std::printf("%d rounds; per mode and round: %d saves of a ~2 KB session, 5 evaluations on fresh stores, "
              "%d on a store of a year\n",
              rounds, saves, evaluations);
  std::printf("%-5s %-26s %10s %10s %12s %12s %8s  %s\n", "round", "mode", "save med", "save p99", "eval fresh",
              "eval med", "commits", "load (1, 5 min)");
  std::map<std::string, std::vector<double>> save_median, save_p99, eval_median, eval_fresh;
  std::vector<double> floor_median, floor_p99;
  std::ostringstream quiet;
  try {
    for (int round = 0; round < rounds; ++round) {
      std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());
      std::vector<double> floor;
      const auto figures = measure_round(round, saves, evaluations, floor);
      std::cout.rdbuf(console);
      floor_median.push_back(percentile(floor, 0.5));
      floor_p99.push_back(percentile(floor, 0.99));
      std::printf("%-5d %-26s %7.3f ms %7.3f ms\n", round + 1, "disk floor (4 KB fdatasync)", floor_median.back(),
                  floor_p99.back());
      for (int m = 0; m < 2; ++m) {
        const Mode& mode = kModes[m];
        const Figures& f = figures[m];
        save_median[mode.name].push_back(percentile(f.saves, 0.5));
        save_p99[mode.name].push_back(percentile(f.saves, 0.99));
        eval_median[mode.name].push_back(percentile(f.evaluations, 0.5));
        eval_fresh[mode.name].push_back(percentile(f.fresh_evaluations, 0.5));
        std::printf("%-5d %-26s %7.3f ms %7.3f ms %9.3f ms %9.3f ms %8.1f  %s\n", round + 1, mode.name,
                    save_median[mode.name].back(), save_p99[mode.name].back(), eval_fresh[mode.name].back(),
                    eval_median[mode.name].back(), f.commits_per_evaluation, load_average().c_str());
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "store_journal_bench: %s\n", e.what());
    return 1;
  }
  std::printf("\nover the rounds:\n");
  print_summary("save, median", save_median);
  print_summary("save, p99", save_p99);
  print_summary("evaluation, median", eval_median);
  print_summary("evaluation, fresh store", eval_fresh);
  std::printf("  %-26s %-28s min %7.3f ms  median %7.3f ms\n", "disk floor, median", "4 KB write + fdatasync",
              *std::min_element(floor_median.begin(), floor_median.end()), percentile(floor_median, 0.5));
  std::printf("  %-26s %-28s min %7.3f ms  median %7.3f ms\n", "disk floor, p99", "4 KB write + fdatasync",
              *std::min_element(floor_p99.begin(), floor_p99.end()), percentile(floor_p99, 0.5));
  return 0;
}
