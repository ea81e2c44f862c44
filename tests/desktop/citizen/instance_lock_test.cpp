/*
 * Tests InstanceLock with temporary directories and real child processes. One holder at a time may
 * own a data directory, and the lock ends with its holder, whatever process id the file still
 * contains. A refusal names the holder, while other failures leave that field empty. The last two
 * tests check that ask_holder_to_show signals only a process running the same executable. Forked
 * children report through a pipe before the parent acts on them.
 */
#include "shell/instance_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "testing/test_support.h"

extern char** environ;

namespace quorvin::shell {
namespace {

// Gives the first line without its newline, or an empty string if the file cannot be read, which
// then shows up as a mismatch.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// A child process that runs `sleep` until killed.
pid_t spawn_sleeper() {
  pid_t pid = 0;
  char sleep_name[] = "sleep";
  char seconds[] = "600";
  char* argv[] = {sleep_name, seconds, nullptr};
  // Callers must check for the 0 returned on failure: passed on to kill, it would signal the whole
  // process group of the test.
  if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return 0;
  return pid;
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(InstanceLock, FirstTakesItAndWritesItsProcessId) {
  testing::TempDir dir;
  // The "data" directory does not exist yet, so acquire has to create it.
  auto lock = InstanceLock::acquire(dir.path() / "data");
  ASSERT_TRUE(lock) << lock.error().error;
  EXPECT_EQ(lock->path(), dir.path() / "data" / "quorvin.lock");
  EXPECT_EQ(read(lock->path()), std::to_string(::getpid()));
}

TEST(InstanceLock, SecondIsRefusedAndLearnsTheHolder) {
  testing::TempDir dir;
  auto first = InstanceLock::acquire(dir.path());
  ASSERT_TRUE(first);
  // Both attempts come from one process, so the lock must exclude a second holder even there.
  auto second = InstanceLock::acquire(dir.path());
  ASSERT_FALSE(second);
  ASSERT_TRUE(second.error().held);
  EXPECT_EQ(second.error().held->holder, ::getpid());
}

TEST(InstanceLock, ReleasedWhenItsHolderGoes) {
  testing::TempDir dir;
  {
    auto first = InstanceLock::acquire(dir.path());
    ASSERT_TRUE(first);
  }
  EXPECT_TRUE(InstanceLock::acquire(dir.path()));
}

TEST(InstanceLock, AHolderKilledOutrightLeavesNoBlockingLock) {
  testing::TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Taken after the fork, so the lock belongs to the child alone and the parent has inherited no
    // part of it.
    auto lock = InstanceLock::acquire(dir.path());
    char ok = lock ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    ::pause();  // until killed; the lock is never released by the child
    ::_exit(0);
  }
  ::close(ready[1]);
  char ok = 0;
  // Blocks until the child has tried to take the lock. As the parent's write end is closed, a
  // child that died early would end the read with 0 bytes instead of hanging the test.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, '1');

  auto while_alive = InstanceLock::acquire(dir.path());
  ASSERT_FALSE(while_alive);
  ASSERT_TRUE(while_alive.error().held);
  EXPECT_EQ(while_alive.error().held->holder, child);

  kill_and_reap(child);
  // The dead holder's process id is still in the file.
  EXPECT_EQ(read(dir.path() / kLockFile), std::to_string(child));
  auto after = InstanceLock::acquire(dir.path());
  ASSERT_TRUE(after) << "a killed holder's lock file blocked the start";
  EXPECT_EQ(read(after->path()), std::to_string(::getpid()));
}

TEST(InstanceLock, ALeftoverFileFromAnotherRunDoesNotBlock) {
  testing::TempDir dir;
  // A process id in the file is only information; without a live lock behind it, it must not
  // refuse anyone.
  std::ofstream(dir.path() / kLockFile) << "999999\n";
  EXPECT_TRUE(InstanceLock::acquire(dir.path()));
}

TEST(InstanceLock, ChildProcessesDoNotKeepTheLock) {
  testing::TempDir dir;
  pid_t sleeper = 0;
  {
    auto lock = InstanceLock::acquire(dir.path());
    ASSERT_TRUE(lock);
    // Started while the lock is held, as the program starts its web processes.
    sleeper = spawn_sleeper();
    ASSERT_GT(sleeper, 0);
  }
  // Tried while the sleeper still runs, since killing it first would free an inherited lock and
  // hide the problem. The result is checked only after the child is reaped, so a failure leaves no
  // process behind.
  auto again = InstanceLock::acquire(dir.path());
  kill_and_reap(sleeper);
  EXPECT_TRUE(again) << "a child started by the holder kept the lock";
}

TEST(InstanceLock, ADirectoryThatCannotBeMadeIsAnErrorNotAHolder) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  // The parent of "data" is a regular file, so the directory cannot be created.
  auto lock = InstanceLock::acquire(dir.path() / "file" / "data");
  ASSERT_FALSE(lock);
  EXPECT_FALSE(lock.error().held);
  EXPECT_NE(lock.error().error.find("cannot create"), std::string::npos) << lock.error().error;
}

TEST(InstanceLock, OnlyTheSameProgramIsAskedToShowItsBar) {
  // Neither this process itself nor a process running another executable
  // (a recycled process id) is signalled.
  EXPECT_FALSE(ask_holder_to_show(::getpid()));
  // To kill, process id 0 means the caller's whole process group, so it has to be turned down
  // before any signal is sent.
  EXPECT_FALSE(ask_holder_to_show(0));
  pid_t sleeper = spawn_sleeper();
  ASSERT_GT(sleeper, 0);
  EXPECT_FALSE(ask_holder_to_show(sleeper));
  int status = 0;
  // With WNOHANG, 0 means the child is still running. SIGUSR2 would have ended it by default, and
  // waitpid would then return its process id.
  EXPECT_EQ(::waitpid(sleeper, &status, WNOHANG), 0) << "the other program was signalled";
  kill_and_reap(sleeper);
}

TEST(InstanceLock, TheSameProgramIsAsked) {
  // A forked copy of this test runs the same executable: it is asked with SIGUSR2.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The signal is blocked before the parent is told to go on. It then stays pending until
    // sigwait takes it; unblocked, it could end the child before it got there.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR2);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    char go = 1;
    (void)!::write(ready[1], &go, 1);
    int signal = 0;
    sigwait(&set, &signal);
    ::_exit(signal == SIGUSR2 ? 42 : 1);
  }
  ::close(ready[1]);
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  ::close(ready[0]);
  EXPECT_TRUE(ask_holder_to_show(child));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

}  // namespace
}  // namespace quorvin::shell
