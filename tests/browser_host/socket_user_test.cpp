// Only the user who runs the program may talk to its companion socket: the
// folder and the socket shut other users out, and a connection that gets
// through anyway (permissions loosened by hand) is closed unread after its
// peer's user id is checked. Needs root to run a client as another user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "telemetry/companion/companion_listener.h"
#include "telemetry/platform/process_runner.h"
#include "testing/test_support.h"

namespace quorvin::telemetry::companion {
namespace {

namespace fs = std::filesystem;

class SocketUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::getuid() != 0) GTEST_SKIP() << "running a client as another user needs root";
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
    hub = std::make_shared<CompanionHub>(clock);
    auto started = CompanionListener::start(hub, dir.path() / "quorvin");
    ASSERT_TRUE(started) << started.error();
    listener = std::move(*started);
  }

  // The test client's one line, run as user and group 65534 (nobody).
  std::string connect_as_nobody() {
    PosixProcessRunner runner;
    auto out = runner.run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           QUORVIN_COMPANION_TEST_CLIENT, listener->socket_path().string()},
                          std::chrono::seconds(20));
    EXPECT_TRUE(out && out->success()) << (out ? out->stderr_text : out.error());
    return out ? out->stdout_text : "";
  }

  quorvin::testing::TempDir dir;
  ManualClock clock{1'700'000'000'000};
  std::shared_ptr<CompanionHub> hub;
  std::unique_ptr<CompanionListener> listener;
};

TEST_F(SocketUser, FolderAndSocketAreThisUsersOnly) {
  struct stat folder {};
  struct stat socket {};
  ASSERT_EQ(::stat((dir.path() / "quorvin").c_str(), &folder), 0);
  ASSERT_EQ(::stat(listener->socket_path().c_str(), &socket), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(socket.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_uid, ::getuid());
}

TEST_F(SocketUser, AnotherUserCannotReachTheSocket) {
  // The temporary folder itself must let the other user pass, so that only
  // the companion folder's own mode stops it.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  std::string said = connect_as_nobody();
  EXPECT_EQ(said.rfind("connect-failed: ", 0), 0u) << said;
  EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
  EXPECT_EQ(hub->connection_count(), 0u);
}

TEST_F(SocketUser, AnotherUserWhoGetsThroughIsClosedUnread) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(dir.path() / "quorvin", fs::perms::all);
  fs::permissions(listener->socket_path(), fs::perms::all);
  EXPECT_EQ(connect_as_nobody(), "closed\n");
  EXPECT_EQ(listener->refused_connections(), 1u);
  EXPECT_EQ(hub->connection_count(), 0u);
}

}  // namespace
}  // namespace quorvin::telemetry::companion
