// The program's end of the companion socket: where it lives, what it lets
// in, and how a host's messages reach the hub.
#include "telemetry/companion/companion_listener.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <future>

#include "telemetry/companion/message_frame.h"
#include "testing/test_support.h"

namespace quorvin::telemetry::companion {
namespace {

namespace fs = std::filesystem;

std::string frame(const Json& message) { return *encode_frame(message.dump(), kMaxInboundBytes); }

// Waits until the listener's thread has handed something to the hub.
class ReportWaiter {
 public:
  explicit ReportWaiter(CompanionHub& hub)
      : handle_(hub.on_report([this] {
          std::lock_guard<std::mutex> lock(mutex_);
          ++count_;
          changed_.notify_all();
        })) {}
  bool wait_for(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
  std::shared_ptr<void> handle_;
};

// True when the peer closed the connection (reads end of stream).
bool closed_by_peer(int fd) {
  pollfd wait{fd, POLLIN, 0};
  if (::poll(&wait, 1, 5000) != 1) return false;
  char byte;
  return ::read(fd, &byte, 1) == 0;
}

class Listener : public ::testing::Test {
 protected:
  void start() {
    auto started = CompanionListener::start(hub, dir.path() / "quorvin");
    ASSERT_TRUE(started) << started.error();
    listener = std::move(*started);
  }
  UniqueFd host() {
    auto fd = connect_unix(listener->socket_path());
    EXPECT_TRUE(fd) << fd.error();
    return fd ? std::move(*fd) : UniqueFd();
  }

  quorvin::testing::TempDir dir;
  ManualClock clock{1'000'000};
  std::shared_ptr<CompanionHub> hub = std::make_shared<CompanionHub>(clock);
  std::unique_ptr<CompanionListener> listener;
};

TEST_F(Listener, AHostsReportsReachTheHubAndItsCloseRequestsReachTheHost) {
  start();
  ReportWaiter reports(*hub);
  UniqueFd fd = host();
  // One write carrying two messages and half of a third.
  std::string bytes = frame(Json{{"type", "hello"}, {"browserPid", 321}, {"browserExe", "chromium"}}) +
                      frame(Json{{"type", "tab"}, {"url", "https://github.com/x"}, {"title", "X"}, {"at", 5},
                                 {"focused", true}});
  std::string blur = frame(Json{{"type", "blur"}, {"at", 9}});
  ASSERT_TRUE(write_all(fd.get(), bytes + blur.substr(0, 6)));
  ASSERT_TRUE(reports.wait_for(1));
  auto tab = hub->tab_for_window("Chromium", 321, std::nullopt);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->domain, "github.com");
  ASSERT_TRUE(write_all(fd.get(), blur.substr(6)));
  ASSERT_TRUE(reports.wait_for(2));
  EXPECT_FALSE(hub->tab_for_window("Chromium", 321, std::nullopt));

  // A close request reaches the host; its answer comes back through the socket.
  auto closing = std::async(std::launch::async, [&] { return hub->close_active_tab("Chromium", std::chrono::seconds(5)); });
  FrameReader reader;
  std::optional<FrameReader::Frame> request;
  while (!(request = reader.next())) {
    char buffer[256];
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    reader.feed(buffer, static_cast<std::size_t>(got));
  }
  Json asked = Json::parse(request->payload);
  EXPECT_EQ(asked["type"], "close-tab");
  ASSERT_TRUE(write_all(fd.get(), frame(Json{{"type", "closed"}, {"id", asked["id"]}, {"ok", true}})));
  EXPECT_TRUE(closing.get());
}

TEST_F(Listener, AHostThatSendsTooMuchOrLeavesIsForgotten) {
  start();
  ReportWaiter changes(*hub);
  UniqueFd fd = host();
  ASSERT_TRUE(write_all(fd.get(), frame(Json{{"type", "hello"}, {"browserPid", 1}})));
  std::uint32_t too_long = kMaxInboundBytes + 1;
  std::string header(sizeof too_long, '\0');
  std::memcpy(header.data(), &too_long, sizeof too_long);
  ASSERT_TRUE(write_all(fd.get(), header));
  EXPECT_TRUE(closed_by_peer(fd.get()));
  ASSERT_TRUE(changes.wait_for(1));  // its disconnect
  EXPECT_EQ(hub->connection_count(), 0u);

  UniqueFd second = host();
  ASSERT_TRUE(write_all(second.get(), frame(Json{{"type", "hello"}, {"browserPid", 2}})));
  ASSERT_TRUE(write_all(second.get(), frame(Json{{"type", "tab"}, {"url", "https://a/"}, {"focused", true}})));
  ASSERT_TRUE(changes.wait_for(2));
  EXPECT_EQ(hub->connection_count(), 1u);
  second.reset();
  ASSERT_TRUE(changes.wait_for(3));  // the disconnect
  EXPECT_EQ(hub->connection_count(), 0u);
}

TEST_F(Listener, TheFolderIsMadePrivateAndTheSocketIsRemovedAtTheEnd) {
  fs::create_directories(dir.path() / "quorvin");
  fs::permissions(dir.path() / "quorvin", fs::perms::all);
  start();
  struct stat folder {};
  struct stat socket {};
  ASSERT_EQ(::stat((dir.path() / "quorvin").c_str(), &folder), 0);
  ASSERT_EQ(::stat(listener->socket_path().c_str(), &socket), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_TRUE(S_ISSOCK(socket.st_mode));
  EXPECT_EQ(socket.st_mode & 0777, 0600u);
  auto path = listener->socket_path();
  listener.reset();
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(Listener, ALeftoverSocketIsReplacedButALiveOneIsNot) {
  start();
  auto second = CompanionListener::start(hub, dir.path() / "quorvin");
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("another program listens"), std::string::npos) << second.error();

  // A socket file whose program died: nobody accepts on it any more.
  auto path = listener->socket_path();
  {
    auto stale = listen_unix(dir.path() / "stale.sock");
    ASSERT_TRUE(stale);
  }
  listener.reset();
  fs::rename(dir.path() / "stale.sock", path);
  start();
  UniqueFd fd = host();
  EXPECT_TRUE(fd);
}

TEST_F(Listener, AFolderThatIsNotThisUsersOwnIsRefused) {
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "quorvin");
  auto started = CompanionListener::start(hub, dir.path() / "quorvin");
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("not a directory"), std::string::npos) << started.error();
}

}  // namespace
}  // namespace quorvin::telemetry::companion
