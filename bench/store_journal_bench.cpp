// Save and badge-evaluation latency on the store as the program opens it, in
// the journal it used first (SQLite's rollback journal, synchronous=FULL), in
// the write-ahead log deleted at every close, as SQLite does by default, and
// in the log the program keeps between runs and writes over in place
// (synchronous=FULL throughout), that last with its statements prepared afresh
// at every use, as the store did, and kept prepared between uses, as it does
// now. Every command runs on the GTK main thread, so these are the page's
// stalls.
//
// Each round follows one store per mode, in its own directory in the system's
// temporary directory, through two runs of the program: the first run fills a
// year of badges and streaks and saves SAVES sessions; the store is closed and
// opened again as at the next start (that open is timed), then EVALUATIONS
// badge evaluations and SAVES more saves run. Single commands alternate
// between the modes, so that a burst of load from elsewhere falls on all of
// them alike; the machine's load average is printed beside each round. No
// sample is dropped. The program's own log lines (badge unlocks) are kept off
// the table. Beside them, in the same loop, the disk's floor: one 4 KB
// overwrite of a file in the same directory and its fdatasync, which a durable
// commit cannot undercut. Evaluations on fresh stores (the first session ever)
// are timed apart.
//
//   store_journal_bench [ROUNDS=3] [SAVES=1000] [EVALUATIONS=60]
#include <fcntl.h>
#include <sqlite3.h>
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
  bool keep_log;
  bool keep_statements;
};
constexpr std::size_t kModeCount = 4;
constexpr Mode kModes[kModeCount] = {{"rollback journal (first)", false, false, false},
                                     {"log deleted at close", true, false, false},
                                     {"log kept, statements prepared per use", true, true, false},
                                     {"log kept, statements kept (now)", true, true, true}};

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

// The store opened as the program opens it, then taken back to the older
// journal. The log is let go first: SQLite opens a store in WAL mode again
// whenever it finds a log file beside it.
std::unique_ptr<TestContext> program_store(const Mode& mode, const std::filesystem::path& dir) {
  auto t = std::make_unique<TestContext>(quorvin::testing::program_store(dir));
  if (!mode.keep_statements) {
    auto db = t->app_state.lock();
    if (!db) throw std::runtime_error("cannot take the store's lock");
    (*db)->set_statement_cache_limit(0);
  }
  if (!mode.keep_log) {
    auto db = t->app_state.lock();
    int keep = 0;
    if (!db || sqlite3_file_control((*db)->handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep) != SQLITE_OK) {
      throw std::runtime_error("cannot make the log go at close");
    }
    if (!mode.wal) {
      auto stmt = (*db)->prepare("PRAGMA journal_mode = DELETE;");
      auto row = stmt ? stmt->step() : tl::unexpected<std::string>(stmt.error());
      if (!row || !*row || stmt->text(0) != "delete") throw std::runtime_error("cannot return to the rollback journal");
    }
  }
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
  std::vector<double> first_saves;
  std::vector<double> later_saves;
  std::vector<double> evaluations;
  std::vector<double> fresh_evaluations;
  double open_ms = 0;
  double commits_per_evaluation = 0;
};

// One round: the modes' stores side by side, every single command
// alternating between them in an order that turns with the round and the
// command's index.
std::array<Figures, kModeCount> measure_round(int round, int saves, int evaluations, std::vector<double>& floor) {
  std::array<Figures, kModeCount> out;
  auto order = [round](int i, int k) { return static_cast<std::size_t>(round + i + k) % kModeCount; };
  std::array<quorvin::testing::TempDir, kModeCount> dirs;
  std::array<std::unique_ptr<TestContext>, kModeCount> stores;
  SyncFloor sync_floor;
  auto save_all = [&](int from, std::vector<double> Figures::*into) {
    for (int i = 0; i < saves; ++i) {
      const Json args = {{"session", quorvin::bench::heavy_session(from + i)}};
      floor.push_back(sync_floor.sample_ms());
      for (std::size_t k = 0; k < kModeCount; ++k) {
        const std::size_t m = order(i, static_cast<int>(k));
        const auto begin = Clock::now();
        check(stores[m]->invoke("save_session", args), "save_session");
        (out[m].*into).push_back(ms_since(begin));
      }
    }
  };

  // The first run: a year of badges and streaks, then a day's worth of saves and more.
  for (std::size_t m = 0; m < kModeCount; ++m) {
    stores[m] = program_store(kModes[m], dirs[m].path());
    quorvin::bench::fill_year(*stores[m]);
  }
  save_all(0, &Figures::first_saves);

  // The next start.
  for (std::size_t k = 0; k < kModeCount; ++k) {
    const std::size_t m = order(0, static_cast<int>(k));
    stores[m].reset();
    const auto begin = Clock::now();
    stores[m] = program_store(kModes[m], dirs[m].path());
    out[m].open_ms = ms_since(begin);
    stores[m]->set_local_time("2025-03-01T18:00:00");
  }
  std::array<std::int64_t, kModeCount> before{};
  for (std::size_t m = 0; m < kModeCount; ++m) before[m] = quorvin::bench::commits(*stores[m]);
  for (int i = 0; i < evaluations; ++i) {
    for (std::size_t k = 0; k < kModeCount; ++k) {
      const std::size_t m = order(i, static_cast<int>(k));
      const auto begin = Clock::now();
      check(stores[m]->invoke("evaluate_badges_for_session", quorvin::bench::session_stats()), "evaluate");
      out[m].evaluations.push_back(ms_since(begin));
      stores[m]->clock.advance_ms(24LL * 60 * 60 * 1000);  // tomorrow's session
    }
  }
  for (std::size_t m = 0; m < kModeCount; ++m) {
    out[m].commits_per_evaluation =
        static_cast<double>(quorvin::bench::commits(*stores[m]) - before[m]) / static_cast<double>(evaluations);
  }
  save_all(saves, &Figures::later_saves);
  for (auto& store : stores) store.reset();

  for (int i = 0; i < 5; ++i) {
    for (std::size_t k = 0; k < kModeCount; ++k) {
      const std::size_t m = order(i, static_cast<int>(k));
      quorvin::testing::TempDir dir;
      auto t = program_store(kModes[m], dir.path());
      const auto begin = Clock::now();
      check(t->invoke("evaluate_badges_for_session", quorvin::bench::session_stats()), "evaluate (fresh)");
      out[m].fresh_evaluations.push_back(ms_since(begin));
    }
  }
  return out;
}

void print_summary(const char* what, const std::map<std::string, std::vector<double>>& by_mode) {
  for (const Mode& mode : kModes) {
    const auto& values = by_mode.at(mode.name);
    std::printf("  %-26s %-38s min %7.3f  median %7.3f  (%zu rounds)\n", what, mode.name,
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
  std::printf("%d rounds; per mode and round: a store of a year, %d saves of a ~2 KB session, then at the next start "
              "%d evaluations and %d saves more; 5 evaluations on fresh stores\n",
              rounds, saves, evaluations, saves);
  std::printf("%-5s %-38s %17s %17s %9s %9s %10s %8s  %s\n", "round", "mode", "1st run save med/p99",
              "next run save med/p99", "open", "eval med", "eval fresh", "commits", "load (1, 5 min)");
  std::map<std::string, std::vector<double>> first_median, first_p99, later_median, later_p99, opens, eval_median,
      eval_fresh;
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
      std::printf("%-5d %-38s %7.3f / %6.3f\n", round + 1, "disk floor (4 KB fdatasync)", floor_median.back(),
                  floor_p99.back());
      for (std::size_t m = 0; m < kModeCount; ++m) {
        const std::string name = kModes[m].name;
        const Figures& f = figures[m];
        first_median[name].push_back(percentile(f.first_saves, 0.5));
        first_p99[name].push_back(percentile(f.first_saves, 0.99));
        later_median[name].push_back(percentile(f.later_saves, 0.5));
        later_p99[name].push_back(percentile(f.later_saves, 0.99));
        opens[name].push_back(f.open_ms);
        eval_median[name].push_back(percentile(f.evaluations, 0.5));
        eval_fresh[name].push_back(percentile(f.fresh_evaluations, 0.5));
        std::printf("%-5d %-38s %7.3f / %6.3f   %7.3f / %6.3f   %6.2f ms %6.3f ms %7.3f ms %8.1f  %s\n", round + 1,
                    name.c_str(), first_median[name].back(), first_p99[name].back(), later_median[name].back(),
                    later_p99[name].back(), f.open_ms, eval_median[name].back(), eval_fresh[name].back(),
                    f.commits_per_evaluation, load_average().c_str());
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "store_journal_bench: %s\n", e.what());
    return 1;
  }
  std::printf("\nover the rounds (ms):\n");
  print_summary("save, first run, median", first_median);
  print_summary("save, first run, p99", first_p99);
  print_summary("save, next run, median", later_median);
  print_summary("save, next run, p99", later_p99);
  print_summary("open at the next start", opens);
  print_summary("evaluation, median", eval_median);
  print_summary("evaluation, fresh store", eval_fresh);
  std::printf("  %-26s %-38s min %7.3f  median %7.3f\n", "disk floor, median", "4 KB write + fdatasync",
              *std::min_element(floor_median.begin(), floor_median.end()), percentile(floor_median, 0.5));
  std::printf("  %-26s %-38s min %7.3f  median %7.3f\n", "disk floor, p99", "4 KB write + fdatasync",
              *std::min_element(floor_p99.begin(), floor_p99.end()), percentile(floor_p99, 0.5));
  return 0;
}
