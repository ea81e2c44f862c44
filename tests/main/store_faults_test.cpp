// The store when the disk misbehaves under a running program: a full disk, a
// read-only data directory and a database file deleted or moved away. Each
// must reach the page as a plain error from the command it called, leave the
// program answering, and lose nothing it had acknowledged.
//
// Full disks and read-only file systems are real ones: a small tmpfs mounted
// in a private mount namespace of a child process (as root, or through a user
// namespace otherwise). Where neither is allowed the tests skip and say why.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "commands/commands.h"
#include "main/core.h"
#include "models/session_record.h"
#include "testing/program_store.h"
#include "testing/test_support.h"

namespace quorvin {
namespace {

namespace fs = std::filesystem;
using testing::program_store;
using testing::TempDir;
using testing::TestContext;

constexpr int kSkipped = 77;

models::SessionRecord session(const std::string& id) {
  models::SessionRecord s;
  s.session_id = id;
  s.started_at = "2025-03-01T09:00:00.000Z";
  s.planned_duration_minutes = 25;
  s.intention = "write the report";
  s.timeline_blocks = {{0, 25, models::TimelineState::Flow}};
  return s;
}

Json save_args(const std::string& id) { return {{"session", Json(session(id))}}; }

std::vector<std::string> stored_ids(const fs::path& data_dir) {
  auto db = open_app_database(data_dir);
  if (!db) return {"open failed: " + db.error()};
  auto stmt = db->prepare("SELECT id FROM sessions ORDER BY id");
  std::vector<std::string> ids;
  while (stmt) {
    auto row = stmt->step();
    if (!row || !*row) break;
    ids.push_back(stmt->text(0));
  }
  return ids;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ",") + part;
  return out;
}

bool write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  return static_cast<bool>(out);
}

// Enters a private mount namespace, mapping the caller to root in a new user
// namespace when it is not root already.
bool enter_private_mounts() {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
      return false;
    }
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs `body` in a child process with a tmpfs of `size` mounted on `dir`.
// The body answers an empty string when all held, or what went wrong.
void on_private_tmpfs(const fs::path& dir, const std::string& size,
                      const std::function<std::string(const fs::path&)>& body) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    close(pipe_fds[0]);
    auto report = [&](const std::string& text, int code) {
      (void)!write(pipe_fds[1], text.data(), text.size());
      _exit(code);
    };
    if (!enter_private_mounts()) report(std::string("no private mount namespace: ") + std::strerror(errno), kSkipped);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) != 0) {
      report(std::string("cannot mount a tmpfs: ") + std::strerror(errno), kSkipped);
    }
    std::string failure;
    try {
      failure = body(dir);
    } catch (const std::exception& e) {
      failure = std::string("exception: ") + e.what();
    }
    report(failure, failure.empty() ? 0 : 1);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
}

// Collects what went wrong inside the child, where gtest's own macros would
// report to nobody.
struct Checks {
  std::string failures;
  void expect(bool held, const std::string& what) {
    if (!held) failures += what + "\n";
  }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string fill_disk(const fs::path& filler) {
  std::ofstream out(filler, std::ios::binary);
  const std::string chunk(64 * 1024, 'x');
  for (int i = 0; i < 100000 && out; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  out.close();
  return fs::exists(filler) ? std::string() : "no filler written";
}

TEST(StoreFaults, AFullDiskRefusesTheSaveAndTheStoreRecoversWhenSpaceReturns) {
  TempDir dir;
  on_private_tmpfs(dir.path(), "2m", [](const fs::path& root) {
    Checks checks;
    const fs::path data = root / "data";
    {
      TestContext t(program_store(data));
      commands::register_data_commands(t.registry, t.context);
      checks.expect(t.invoke("save_session", save_args("before")).has_value(), "the first save failed");
      checks.expect(fill_disk(root / "filler").empty(), "could not fill the disk");

      Result refused = t.invoke("save_session", save_args("while-full"));
      checks.expect(!refused, "a save on a full disk was acknowledged");
      if (!refused) checks.expect(contains(refused.error(), "Failed to save session: database or disk is full"),
                                  "unclear error: " + refused.error());
      Result read = t.invoke("get_session", {{"sessionId", "before"}});
      checks.expect(read && read->is_object(), "the stored session could not be read on a full disk");

      fs::remove(root / "filler");
      checks.expect(t.invoke("save_session", save_args("after")).has_value(), "no save once space returned");
    }
    const auto ids = stored_ids(data);
    checks.expect(ids == std::vector<std::string>{"after", "before"},
                  "stored after reopening: " + joined(ids));
    return checks.failures;
  });
}

TEST(StoreFaults, AReadOnlyDataDirectoryStillOpensForReadingAndEverySaveSaysWhy) {
  TempDir dir;
  on_private_tmpfs(dir.path(), "4m", [](const fs::path& root) {
    Checks checks;
    const fs::path data = root / "data";
    {
      TestContext t(program_store(data));
      commands::register_data_commands(t.registry, t.context);
      checks.expect(t.invoke("save_session", save_args("kept")).has_value(), "the first save failed");
    }
    if (mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return std::string("cannot remount read-only: ") + std::strerror(errno);
    }
    TestContext t(program_store(data));
    commands::register_data_commands(t.registry, t.context);
    Result read = t.invoke("get_session", {{"sessionId", "kept"}});
    checks.expect(read && read->is_object() && read->value("sessionId", "") == "kept",
                  "the stored session is not readable: " + (read ? read->dump() : read.error()));
    Result refused = t.invoke("save_session", save_args("refused"));
    checks.expect(!refused, "a save into a read-only directory was acknowledged");
    if (!refused) {
      checks.expect(contains(refused.error(), "Failed to save session: attempt to write a readonly database "
                                              "(the data directory is read-only)"),
                    "unclear error: " + refused.error());
    }
    // Still answering afterwards.
    checks.expect(t.invoke("get_all_sessions").has_value(), "the store stopped answering after a refused save");
    return checks.failures;
  });
}

// The open connection would carry on writing into the unlinked file, whose
// contents vanish when the program ends: every commit is refused instead.
TEST(StoreFaults, ADeletedOrMovedDatabaseFileRefusesSavesUntilItIsBack) {
  struct Case {
    const char* journal;
    bool put_back;
  };
  for (const Case c : {Case{"wal", true}, Case{"wal", false}, Case{"delete", false}}) {
    SCOPED_TRACE(std::string(c.journal) + (c.put_back ? ", moved and put back" : ", deleted"));
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const fs::path file = data / kDatabaseFile;
    TestContext t(program_store(data));
    commands::register_data_commands(t.registry, t.context);
    t.exec(std::string("PRAGMA journal_mode = ") + c.journal);
    t.ok("save_session", save_args("before"));

    if (c.put_back) {
      fs::rename(file, dir.path() / "elsewhere.db");
    } else {
      fs::remove(file);
    }
    const std::string refused = t.error("save_session", save_args("while-gone"));
    EXPECT_NE(refused.find("Failed to save session: the database file " + file.string() +
                           " was deleted or moved while Quorvin was running, so nothing was saved"),
              std::string::npos)
        << refused;
    EXPECT_EQ(t.ok("get_session", {{"sessionId", "before"}}).value("sessionId", ""), "before");
    EXPECT_TRUE(t.ok("get_session", {{"sessionId", "while-gone"}}).is_null());

    if (c.put_back) {
      fs::rename(dir.path() / "elsewhere.db", file);
      t.ok("save_session", save_args("after"));
      EXPECT_EQ(stored_ids(data), (std::vector<std::string>{"after", "before"}));
    }
  }
}

}  // namespace
}  // namespace quorvin
