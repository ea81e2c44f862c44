// The program's end of the companion socket: where it lives, what it lets
// in, and how a host's messages reach the hub.
#include "telemetry/companion/companion_listener.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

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

// Waits (up to 5 s) until `done` holds; for counters another thread raises.
template <typename Done>
bool eventually(Done done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Uses up this process's descriptor table: the soft limit is lowered to just
// above what is open, and the rest is filled with copies of /dev/null.
// `spare` slots are left free. Undone at the end of the scope.
class FullDescriptorTable {
 public:
  explicit FullDescriptorTable(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(probe + 16);
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    fillers_.push_back(probe);
    for (;;) {
      int fd = ::dup(probe);
      if (fd < 0) break;
      fillers_.push_back(fd);
    }
    ok_ = ok_ && errno == EMFILE;
    for (int i = 0; i < spare && !fillers_.empty(); ++i) {
      ::close(fillers_.back());
      fillers_.pop_back();
    }
  }
  ~FullDescriptorTable() { release(); }
  void release() {
    for (int fd : fillers_) ::close(fd);
    fillers_.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  std::vector<int> fillers_;
  bool ok_ = false;
};

class Listener : public ::testing::Test {
 protected:
  void start(ListenerOptions options = {}) {
    auto started = CompanionListener::start(hub, dir.path() / "quorvin", options);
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

// With no descriptor free, accept fails (EMFILE) and the waiting connection
// keeps the socket readable. The listener must leave it alone for a while
// (by its clock, which stands still here) instead of asking again at once,
// go on serving its hosts, and take the connection once descriptors are free.
TEST_F(Listener, AFullDescriptorTableBacksOffAndRecovers) {
  ListenerOptions options;
  options.clock = &clock;
  options.accept_backoff = std::chrono::milliseconds(100);
  start(options);
  ReportWaiter reports(*hub);
  UniqueFd first = host();
  ASSERT_TRUE(write_all(first.get(), frame(Json{{"type", "hello"}, {"browserPid", 7}})));
  ASSERT_TRUE(eventually([&] { return hub->connection_count() == 1; }));
  const auto taken = listener->accept_attempts();

  FullDescriptorTable full(1);
  ASSERT_TRUE(full.ok());
  UniqueFd second = host();  // takes the one free slot; the listener has none
  ASSERT_TRUE(second);
  ASSERT_TRUE(eventually([&] { return listener->accept_attempts() > taken; }));

  // The first host is still served; the loop turns for each of its reports
  // without asking accept again while the clock stands.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(write_all(first.get(), frame(Json{{"type", "tab"}, {"url", "https://a/" + std::to_string(i)}, {"at", i}})));
    ASSERT_TRUE(reports.wait_for(i));
  }
  EXPECT_EQ(listener->accept_attempts(), taken + 1);

  // Its time comes: one more try, still full, and it waits again.
  clock.advance_ms(100);
  ASSERT_TRUE(eventually([&] { return listener->accept_attempts() == taken + 2; }));
  ASSERT_TRUE(write_all(first.get(), frame(Json{{"type", "blur"}, {"at", 9}})));
  ASSERT_TRUE(reports.wait_for(4));
  EXPECT_EQ(listener->accept_attempts(), taken + 2);
  EXPECT_EQ(hub->connection_count(), 1u);

  // Descriptors are free again: after the (doubled) wait the connection is taken.
  full.release();
  clock.advance_ms(200);
  ASSERT_TRUE(eventually([&] { return hub->connection_count() == 2; }));
  ASSERT_TRUE(write_all(second.get(), frame(Json{{"type", "tab"}, {"url", "https://b/"}, {"at", 10}})));
  EXPECT_TRUE(reports.wait_for(5));
}

// A host is outside the program: a message nested deeper than any real one
// (within the size limit) is dropped like text that is not JSON, before the
// parser's recursion can exhaust the listener thread's stack.
TEST_F(Listener, ADeeplyNestedMessageIsDroppedAndTheNextOneArrives) {
  start();
  std::atomic<int> reports{0};
  auto counting = hub->on_report([&] { ++reports; });
  UniqueFd fd = host();
  const std::size_t depth = 30'000;
  const std::string deep = R"({"type":"tab","url":"https://deep.example/","focused":true,"x":)" +
                           std::string(depth, '[') + std::string(depth, ']') + "}";
  ASSERT_TRUE(write_all(fd.get(), frame(Json{{"type", "hello"}, {"browserPid", 321}, {"browserExe", "chromium"}}) +
                                      *encode_frame(deep, kMaxInboundBytes) +
                                      frame(Json{{"type", "tab"}, {"url", "https://github.com/"}, {"focused", true}})));
  ASSERT_TRUE(eventually([&] { return reports.load() >= 1; }));
  auto tab = hub->tab_for_window("Chromium", 321, std::nullopt);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->domain, "github.com");
  EXPECT_EQ(reports.load(), 1);  // the deep one never reached the hub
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
