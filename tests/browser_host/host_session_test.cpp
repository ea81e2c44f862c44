// The native host between a browser (two pipes) and the program (a plain
// socket server standing in for it, so every byte the host forwards is seen).
#include "browser_host/host_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <sstream>
#include <thread>

#include "telemetry/companion/companion_socket.h"
#include "telemetry/companion/message_frame.h"
#include "testing/test_support.h"

namespace quorvin::browser_host {
namespace {

using nlohmann::json;
using telemetry::companion::encode_frame;
using telemetry::companion::FrameReader;
using telemetry::companion::kMaxInboundBytes;
using telemetry::companion::UniqueFd;

std::string header(std::uint32_t length) {
  std::string out(sizeof length, '\0');
  std::memcpy(out.data(), &length, sizeof length);
  return out;
}

std::string frame(const std::string& payload) { return *encode_frame(payload, kMaxInboundBytes); }

// Reads whole messages from a descriptor; fails the test when none comes in
// 5 s (the host answers at once, so this only bounds a broken run).
class MessageReader {
 public:
  explicit MessageReader(int fd) : fd_(fd) {}
  std::optional<json> next() {
    for (;;) {
      if (auto f = reader_.next()) return json::parse(f->payload, nullptr, false);
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 5000) != 1) return std::nullopt;
      char buffer[4096];
      ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return std::nullopt;
      reader_.feed(buffer, static_cast<std::size_t>(got));
    }
  }
  // Whether anything arrives before the host is known to be idle: callers
  // first make the host answer a later message, so earlier output is in.
  bool pending() {
    pollfd wait{fd_, POLLIN, 0};
    return ::poll(&wait, 1, 0) == 1;
  }

 private:
  int fd_;
  FrameReader reader_{1024 * 1024};
};

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    int to_host[2];
    int from_host[2];
    ASSERT_EQ(::pipe(to_host), 0);
    ASSERT_EQ(::pipe(from_host), 0);
    host_in_.reset(to_host[0]);
    browser_writes_.reset(to_host[1]);
    browser_reads_.reset(from_host[0]);
    host_out_.reset(from_host[1]);
    socket_ = dir_.path() / "browser.sock";
  }
  void TearDown() override {
    browser_writes_.reset();
    if (exit_.valid()) exit_.wait();
    server_.reset();
    ::unlink(socket_.c_str());
  }

  void listen() {
    auto fd = telemetry::companion::listen_unix(socket_);
    ASSERT_TRUE(fd) << fd.error();
    server_ = std::move(*fd);
  }
  // Waits for the host to connect (it retries every 10 ms here).
  UniqueFd accept_host() {
    pollfd wait{server_.get(), POLLIN, 0};
    if (::poll(&wait, 1, 5000) != 1) return UniqueFd();
    return UniqueFd(::accept(server_.get(), nullptr, nullptr));
  }
  void start() {
    options_.browser_in = host_in_.get();
    options_.browser_out = host_out_.get();
    options_.socket_path = socket_;
    options_.browser_pid = 4242;
    options_.browser_exe = "chromium";
    options_.retry_interval = std::chrono::milliseconds(10);
    options_.log = &log_;
    exit_ = std::async(std::launch::async, [this] { return run_host(options_); });
  }
  void browser_sends(const std::string& bytes) {
    ASSERT_TRUE(telemetry::companion::write_all(browser_writes_.get(), bytes));
  }
  int host_exit() {
    browser_writes_.reset();
    return exit_.get();
  }

  quorvin::testing::TempDir dir_;
  std::filesystem::path socket_;
  UniqueFd host_in_, browser_writes_, browser_reads_, host_out_, server_;
  HostOptions options_;
  std::ostringstream log_;
  std::future<int> exit_;
};

const std::string kTab = R"({"type":"tab","url":"https://github.com/","title":"GitHub","at":5,"focused":true})";
const std::string kBlur = R"({"type":"blur","at":6})";

TEST_F(Host, ReportsReachTheProgramAfterTheHostsHello) {
  listen();
  start();
  UniqueFd program = accept_host();
  ASSERT_TRUE(program);
  browser_sends(frame(kTab));
  MessageReader from_host(program.get());
  EXPECT_EQ(from_host.next(), json::parse(R"({"type":"hello","browserPid":4242,"browserExe":"chromium"})"));
  EXPECT_EQ(from_host.next(), json::parse(kTab));
  EXPECT_EQ(host_exit(), 0);
}

// What the browser sends, what it is answered, and what reaches the program.
struct FramingCase {
  const char* name;
  std::vector<std::string> pieces;      // written one after another
  std::vector<std::string> answers;     // part of each error answer's text, in order
  std::vector<std::string> forwarded;   // messages the program receives after the hello
  int exit_status;
};

TEST_F(Host, FramingTable) {
  const std::string big(70'000, 'x');
  const std::string tab_frame = frame(kTab);
  const std::string deep_tab =
      R"({"type":"tab","url":"https://x/","x":)" + std::string(30'000, '[') + std::string(30'000, ']') + "}";
  const std::vector<FramingCase> cases = {
      {"split reads", {tab_frame.substr(0, 2), tab_frame.substr(2, 5), tab_frame.substr(7)}, {}, {kTab}, 0},
      {"zero length", {header(0), frame(kBlur)}, {"not a JSON object"}, {kBlur}, 0},
      {"oversize refused, stream stays in step", {header(70'000) + big, frame(kBlur)}, {"70000 bytes refused"},
       {kBlur}, 0},
      {"exactly the limit is read", {header(kMaxInboundBytes) + std::string(kMaxInboundBytes, ' '), frame(kBlur)},
       {"not a JSON object"}, {kBlur}, 0},
      {"invalid JSON answered with an error", {frame("{not json"), frame(kTab)}, {"not a JSON object"}, {kTab}, 0},
      // Nested deeper than any real message, within the size limit: refused
      // like text that is not JSON instead of recursing through the parser.
      {"deeply nested JSON answered with an error", {frame(deep_tab), frame(kBlur)}, {"not a JSON object"}, {kBlur}, 0},
      {"JSON without a type", {frame("[1,2]"), frame(R"({"url":"x"})"), frame(kBlur)},
       {"not a JSON object", "not a JSON object"}, {kBlur}, 0},
      {"end of stream inside a message", {tab_frame.substr(0, 9)}, {}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    listen();
    start();
    UniqueFd program = accept_host();
    ASSERT_TRUE(program);
    for (const auto& piece : c.pieces) browser_sends(piece);
    MessageReader to_browser(browser_reads_.get());
    for (const auto& answer : c.answers) {
      auto message = to_browser.next();
      ASSERT_TRUE(message);
      EXPECT_EQ((*message)["type"], "error") << message->dump();
      EXPECT_NE((*message)["error"].get<std::string>().find(answer), std::string::npos) << message->dump();
    }
    MessageReader from_host(program.get());
    ASSERT_EQ((*from_host.next())["type"], "hello");
    for (const auto& expected : c.forwarded) EXPECT_EQ(from_host.next(), json::parse(expected));
    EXPECT_EQ(host_exit(), c.exit_status);
    EXPECT_FALSE(to_browser.pending());
  }
}

TEST_F(Host, AProgramThatIsNotRunningGetsTheLatestReportWhenItComes) {
  start();
  browser_sends(frame(R"({"type":"hello","brand":"Chromium"})"));
  browser_sends(frame(kTab));
  browser_sends(frame(kBlur));
  // Nothing is answered to the browser for the missing program.
  browser_sends(frame("oops"));
  MessageReader to_browser(browser_reads_.get());
  ASSERT_EQ((*to_browser.next())["type"], "error");
  EXPECT_FALSE(to_browser.pending());

  listen();
  UniqueFd program = accept_host();
  ASSERT_TRUE(program);
  MessageReader from_host(program.get());
  EXPECT_EQ((*from_host.next())["browserPid"], 4242);
  EXPECT_EQ(from_host.next(), json::parse(R"({"type":"hello","brand":"Chromium"})"));
  EXPECT_EQ(from_host.next(), json::parse(kBlur));

  // And again after the program went away and came back.
  program.reset();
  server_.reset();
  ::unlink(socket_.c_str());
  browser_sends(frame(kTab));
  listen();
  UniqueFd again = accept_host();
  ASSERT_TRUE(again);
  MessageReader from_new(again.get());
  EXPECT_EQ((*from_new.next())["type"], "hello");
  EXPECT_EQ((*from_new.next())["type"], "hello");
  EXPECT_EQ(from_new.next(), json::parse(kTab));
  EXPECT_EQ(host_exit(), 0);
}

TEST_F(Host, CloseRequestsAreRelayedToTheBrowserAndAnswersBack) {
  listen();
  start();
  UniqueFd program = accept_host();
  ASSERT_TRUE(program);
  MessageReader from_host(program.get());
  ASSERT_EQ((*from_host.next())["type"], "hello");
  ASSERT_TRUE(telemetry::companion::write_all(program.get(), frame(R"({"type":"close-tab","id":3})")));
  // Anything else the program might say is not the browser's business.
  ASSERT_TRUE(telemetry::companion::write_all(program.get(), frame(R"({"type":"debug","id":4})")));
  MessageReader to_browser(browser_reads_.get());
  EXPECT_EQ(to_browser.next(), json::parse(R"({"type":"close-tab","id":3})"));
  browser_sends(frame(R"({"type":"closed","id":3,"ok":true})"));
  EXPECT_EQ(from_host.next(), json::parse(R"({"type":"closed","id":3,"ok":true})"));
  EXPECT_FALSE(to_browser.pending());
  EXPECT_EQ(host_exit(), 0);
}

TEST_F(Host, ActivateRequestsAreRelayedToTheBrowser) {
  listen();
  start();
  UniqueFd program = accept_host();
  ASSERT_TRUE(program);
  MessageReader from_host(program.get());
  ASSERT_EQ((*from_host.next())["type"], "hello");
  ASSERT_TRUE(telemetry::companion::write_all(program.get(), frame(R"({"type":"activate-tab","id":5,"tabId":11})")));
  MessageReader to_browser(browser_reads_.get());
  EXPECT_EQ(to_browser.next(), json::parse(R"({"type":"activate-tab","id":5,"tabId":11})"));
  browser_sends(frame(R"({"type":"activated","id":5,"ok":true})"));
  EXPECT_EQ(from_host.next(), json::parse(R"({"type":"activated","id":5,"ok":true})"));
  EXPECT_EQ(host_exit(), 0);
}

// A program that stops reading fills the socket; the host must go on reading
// the browser (which would otherwise block writing to the host), keep only a
// bounded backlog, and hand over the newest report once the program reads.
TEST_F(Host, AProgramThatStopsReadingDoesNotStopTheHostReadingTheBrowser) {
  listen();
  start();
  UniqueFd program = accept_host();
  ASSERT_TRUE(program);
  const int kReports = 3000;  // about 3 MB, far beyond what the socket buffers
  const std::string title(1000, 't');
  // From its own thread: the pipe to the host blocks when the host stops reading.
  auto writer = std::async(std::launch::async, [&] {
    for (int i = 0; i < kReports; ++i) {
      json tab = {{"type", "tab"}, {"url", "https://example.org/" + std::to_string(i)}, {"title", title}, {"at", i}};
      if (!telemetry::companion::write_all(browser_writes_.get(), frame(tab.dump()))) return false;
    }
    // Answered by the host itself, so it shows the host read everything before.
    return telemetry::companion::write_all(browser_writes_.get(), frame("not json"));
  });
  MessageReader to_browser(browser_reads_.get());
  auto answer = to_browser.next();
  // Unblocks a host stuck in send, so a failing run still ends.
  if (!answer) ::shutdown(program.get(), SHUT_RDWR);
  ASSERT_TRUE(answer) << "the host stopped reading the browser while the program did not read";
  EXPECT_EQ((*answer)["type"], "error");
  EXPECT_TRUE(writer.get());
  browser_sends(frame(kBlur));

  // The program reads again: the host's hello first, then a bounded tail of
  // reports ending with the newest.
  MessageReader from_host(program.get());
  EXPECT_EQ((*from_host.next())["type"], "hello");
  int received = 0;
  std::optional<json> message;
  while ((message = from_host.next()) && *message != json::parse(kBlur)) ++received;
  ASSERT_TRUE(message) << "the newest report never arrived";
  EXPECT_LT(received, kReports);
  EXPECT_NE(log_.str().find("dropping"), std::string::npos) << log_.str();
  EXPECT_EQ(host_exit(), 0);
}

}  // namespace
}  // namespace quorvin::browser_host
