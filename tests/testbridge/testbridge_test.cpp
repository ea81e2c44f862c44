/*
 * Drives a real bridge over loopback HTTP, the way a browser or script would, and checks its
 * replies against the state the bridge holds in this process. Each test gets its own temporary
 * folder, bridge and client from the fixture, so no state passes from one test to the next.
 * Requests go through post() and invoke(), or straight through the client where a test needs other
 * headers or the raw response. The concurrency and event-stream tests add threads of their own,
 * and condition variables tell them when the other side has got far enough. There the order of
 * steps matters: a call must be known to be running, or a stream connected, before the next step.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "test_bridge.h"

namespace quorvin::testbridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Upper limit for the waits below. They return as soon as their condition holds, so only a failing
// test takes this long.
constexpr auto kWait = 10s;

// Creates missing parent folders first. The temporary stream closes at the end of its statement,
// so the text is in the file when this returns.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// 2025-03-11T04:59:59Z in milliseconds since the epoch.
constexpr std::int64_t kBeforeFive = 1741669199000;

class TestBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvin-bridge-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    write_file(root_ / "ui" / "index.html", "<!doctype html><title>bar</title>");
    write_file(root_ / "ui" / "assets" / "app.js", "console.log('bundle');");
    write_file(root_ / "secret.txt", "do not serve");
    // A link inside the bundle to a file outside it: its request path looks harmless, so only a
    // check of where the path really leads can refuse it.
    fs::create_symlink(root_ / "secret.txt", root_ / "ui" / "link-out.txt");

    BridgeOptions options;
    // Neither data nor nested exists yet, so create() has to make the whole path.
    options.data_dir = root_ / "data" / "nested";
    options.ui_dir = root_ / "ui";
    auto bridge = TestBridge::create(options);
    ASSERT_TRUE(bridge) << bridge.error();
    bridge_ = std::move(*bridge);
    // Port 0 takes any free port, so test runs side by side do not collide; the client connects to
    // the port that start() reports.
    auto port = bridge_->start(0);
    ASSERT_TRUE(port) << port.error();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", *port);
    // Paths must reach the server exactly as the tests spell them, percent escapes included.
    client_->set_url_encode(false);
  }

  void TearDown() override {
    // The client goes before the server it talks to, and the bridge before the folder that holds
    // its database.
    client_.reset();
    bridge_.reset();
    fs::remove_all(root_);
  }

  httplib::Headers auth() const { return {{"X-Quorvin-Token", bridge_->token()}}; }

  // Yields a null value when no response came and a discarded one when the body is not JSON.
  // Neither throws, so the caller's own comparison fails with a readable message.
  Json post(const std::string& path, const Json& body, int expected_status = 200) {
    auto response = client_->Post(path.c_str(), auth(), body.dump(), "application/json");
    EXPECT_TRUE(response) << path;
    if (!response) return nullptr;
    EXPECT_EQ(response->status, expected_status) << path << " " << response->body;
    return Json::parse(response->body, nullptr, false);
  }

  // A command that fails still answers status 200, with "error" in place of "ok" in the body, so
  // the default expected status fits both outcomes.
  Json invoke(const std::string& command, const Json& args = Json::object()) {
    return post("/invoke/" + command, args);
  }

  fs::path root_;
  std::unique_ptr<TestBridge> bridge_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(TestBridgeTest, StartsTheCoreInTheGivenDirectoryWithARandomToken) {
  EXPECT_TRUE(fs::is_regular_file(root_ / "data" / "nested" / "quorvin.db"));
  EXPECT_EQ(bridge_->token().size(), 32u);
  EXPECT_EQ(bridge_->token().find_first_not_of("0123456789abcdef"), std::string::npos);
  // The empty last option asks for a fresh token. The second bridge gets its own data folder
  // because the fixture's is still in use.
  auto other = TestBridge::create(BridgeOptions{root_ / "other", std::nullopt, "scripted", "", ""});
  ASSERT_TRUE(other) << other.error();
  EXPECT_NE((*other)->token(), bridge_->token());
}

TEST_F(TestBridgeTest, RefusesRequestsWithoutTheToken) {
  struct Case {
    std::string method, path;
    httplib::Headers headers;
  };
  // As long as a real token, so a check of the length alone would let it through. The 31-character
  // prefix below covers the opposite slip, a comparison that stops at the shorter text.
  const std::string wrong(32, '0');
  const std::string token = bridge_->token();
  // The token is right in some of these and only its place is wrong: a query token does not open
  // commands or /__test/window. The missing file expects 403 rather than 404, so a caller without
  // the token cannot learn which files exist.
  const std::vector<Case> cases = {
      {"POST", "/invoke/generate_uuid", {}},
      {"POST", "/invoke/generate_uuid", {{"X-Quorvin-Token", wrong}}},
      {"POST", "/invoke/generate_uuid", {{"X-Quorvin-Token", token.substr(0, 31)}}},
      // The query is for what a browser cannot send headers with, never commands.
      {"POST", "/invoke/generate_uuid?token=" + token, {}},
      {"POST", "/invoke/generate_uuid", {{"Cookie", "quorvin_token_" + std::to_string(bridge_->port()) + "=" + token}}},
      {"POST", "/__test/clock", {}},
      {"POST", "/__test/frontmost", {}},
      {"POST", "/__test/emit", {}},
      {"POST", "/__shell/setAlwaysOnTop", {}},
      {"GET", "/__test/window", {}},
      {"GET", "/__test/window?token=" + token, {}},
      {"GET", "/events", {}},
      {"GET", "/events?token=" + wrong, {}},
      {"GET", "/", {}},
      {"GET", "/assets/app.js", {}},
      {"GET", "/no-such-file", {}},
  };
  for (const Case& c : cases) {
    auto response = c.method == "GET" ? client_->Get(c.path.c_str(), c.headers)
                                      : client_->Post(c.path.c_str(), c.headers, "{}", "application/json");
    ASSERT_TRUE(response) << c.method << " " << c.path;
    EXPECT_EQ(response->status, 403) << c.method << " " << c.path;
  }
  EXPECT_EQ(bridge_->window().state().resizes.size(), 0u);
}

TEST_F(TestBridgeTest, InvokeAnswersValuesAndErrors) {
  Json uuid = invoke("generate_uuid");
  ASSERT_TRUE(uuid.contains("ok")) << uuid;
  // 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(uuid["ok"].get<std::string>().size(), 36u);

  Json unknown = invoke("get_sessions");
  ASSERT_TRUE(unknown.contains("error")) << unknown;
  EXPECT_NE(unknown["error"].get<std::string>().find("get_sessions"), std::string::npos);

  // The error must name the absent argument, and the window must stay untouched, so arguments are
  // checked before the command acts.
  Json missing = invoke("resize_window", {{"height", 80}});
  ASSERT_TRUE(missing.contains("error")) << missing;
  EXPECT_NE(missing["error"].get<std::string>().find("width"), std::string::npos);
  EXPECT_TRUE(bridge_->window().state().resizes.empty());

  // A body that cannot be parsed is a bad request, status 400, unlike a command error, which
  // arrives with 200.
  auto garbled = client_->Post("/invoke/generate_uuid", auth(), "{not json", "application/json");
  ASSERT_TRUE(garbled);
  EXPECT_EQ(garbled->status, 400);
}

// About 120 KB of nested arrays used to overflow the bridge's stack while
// parsing; now it is refused like any other body that is not JSON, and the
// bridge goes on answering.
TEST_F(TestBridgeTest, DeeplyNestedBodiesAreRefusedAndTheBridgeStaysUp) {
  // The brackets balance and another key follows, so the text is well formed and its depth alone
  // is the reason to refuse it.
  const std::string body = "{\"a\": " + std::string(60000, '[') + std::string(60000, ']') + ", \"b\": 1}";
  // One command route and one test hook, as both read a JSON body.
  for (const char* path : {"/invoke/generate_uuid", "/__test/frontmost"}) {
    auto refused = client_->Post(path, auth(), body, "application/json");
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 400) << path;
    EXPECT_EQ(Json::parse(refused->body, nullptr, false), (Json{{"error", "the request body is not JSON"}})) << path;
  }

  Json uuid = invoke("generate_uuid");
  ASSERT_TRUE(uuid.contains("ok")) << uuid;
}

TEST_F(TestBridgeTest, ClockCanBeFixedAndReleased) {
  // Local time = UTC + offset, so the same instant falls either side of 05:00.
  post("/__test/clock", {{"nowMs", kBeforeFive}, {"utcOffsetMinutes", 0}});
  // 04:59:59 local time still belongs to the workday of the 10th; one second later, at 05:00:00,
  // the 11th begins.
  EXPECT_EQ(invoke("get_workday_date"), (Json{{"ok", "2025-03-10"}}));
  post("/__test/clock", {{"nowMs", kBeforeFive + 1000}, {"utcOffsetMinutes", 0}});
  EXPECT_EQ(invoke("get_workday_date"), (Json{{"ok", "2025-03-11"}}));
  // The first instant again, but an offset of 60 minutes makes it 05:59:59 local time, past the
  // boundary.
  post("/__test/clock", {{"nowMs", kBeforeFive}, {"utcOffsetMinutes", 60}});
  EXPECT_EQ(invoke("get_workday_date"), (Json{{"ok", "2025-03-11"}}));

  // A null body releases the clock, so the answer must agree with the system clock again.
  post("/__test/clock", nullptr);
  SystemClock system;
  EXPECT_EQ(invoke("get_workday_date"), (Json{{"ok", workday_date(system.local_now())}}));

  // Fixing the clock needs nowMs, and it must be a number.
  post("/__test/clock", {{"utcOffsetMinutes", 0}}, 400);
  post("/__test/clock", {{"nowMs", "soon"}}, 400);
}

TEST_F(TestBridgeTest, WindowCommandsAndShellOperationsReachTheRecordingWindow) {
  EXPECT_EQ(invoke("resize_window", {{"width", 420}, {"height", 720}}), (Json{{"ok", nullptr}}));
  EXPECT_EQ(post("/__shell/setAlwaysOnTop", {{"onTop", false}}), (Json{{"ok", nullptr}}));
  EXPECT_EQ(invoke("start_dragging"), (Json{{"ok", nullptr}}));

  auto response = client_->Get("/__test/window", auth());
  ASSERT_TRUE(response);
  Json window = Json::parse(response->body);
  EXPECT_EQ(window["width"], 420);
  EXPECT_EQ(window["height"], 720);
  EXPECT_EQ(window["alwaysOnTop"], false);
  EXPECT_EQ(window["drags"], 1);
  // JSON numbers compare by value, so 420 above and 420.0 here both match.
  EXPECT_EQ(window["resizes"], Json::parse(R"([{"width":420.0,"height":720.0}])"));
  // Start-up turned the shadow off and ran the transparency script.
  EXPECT_EQ(window["shadow"], false);
  EXPECT_EQ(window["scripts"].size(), 1u);

  // The shell operation and the core's command must see the same window: what the one set, the
  // other reports.
  EXPECT_EQ(invoke("is_always_on_top"), (Json{{"ok", false}}));
  post("/__shell/setAlwaysOnTop", {{"onTop", "yes"}}, 400);
}

TEST_F(TestBridgeTest, OpenExternalRecordsHttpsAddressesOnly) {
  EXPECT_EQ(post("/__shell/openExternal", {{"url", "https://x.com/intent/tweet?text=hi"}}), (Json{{"ok", nullptr}}));
  // Other schemes, then https with no host. Each is answered with an error in a 200 reply and must
  // leave no trace in the recorded list.
  for (const char* url : {"http://example.org", "javascript:alert(1)", "file:///etc/passwd", "https://", "https:///x"}) {
    Json answer = post("/__shell/openExternal", {{"url", url}});
    EXPECT_TRUE(answer.contains("error")) << url;
  }
  EXPECT_EQ(bridge_->opened_urls(), std::vector<std::string>{"https://x.com/intent/tweet?text=hi"});
}

// A gate that handlers wait at until the test opens it.
struct Gate {
  // Guards every field below; the test takes it too when it reads them directly.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int entered = 0;
  int active = 0;
  // The peak of active: 1 means the handlers never overlapped, 2 that two were inside at once.
  int most_active = 0;
  std::vector<std::string> order;

  void enter(const std::string& who, bool wait) {
    std::unique_lock<std::mutex> lock(mutex);
    ++entered;
    most_active = std::max(most_active, ++active);
    order.push_back(who);
    changed.notify_all();
    // Waiting gives up the mutex, so other handlers can enter meanwhile and be counted as
    // overlapping. The time limit keeps a failed test from holding a server thread for good.
    if (wait) changed.wait_for(lock, kWait, [&] { return open; });
    --active;
  }
  // entered only grows, so this also succeeds when the handlers have already left.
  bool wait_entered(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kWait, [&] { return entered >= count; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST_F(TestBridgeTest, SyncCommandsRunOneAtATimeInArrivalOrderWhileAsyncOnesOverlap) {
  Gate gate;
  auto& registry = bridge_->core().registry();
  registry.add("test_sync", {{"who", bridge::ArgType::String}}, [&](const bridge::Args& args) -> Result {
    // Only the call named "first" stays at the gate; "second" passes straight through once the
    // bridge lets it run.
    gate.enter(args.string("who"), args.string("who") == "first");
    return Json(args.string("who"));
  });
  registry.add("test_async", {}, [&](const bridge::Args&) -> Result {
    gate.enter("async", false);
    return Json("async");
  }, bridge::Dispatch::Async);

  auto call = [this](const std::string& command, const Json& args) {
    // A client sends its requests one after another, so each call needs its own to overlap with
    // the rest.
    httplib::Client client("127.0.0.1", bridge_->port());
    auto response = client.Post(("/invoke/" + command).c_str(), auth(), args.dump(), "application/json");
    return response ? Json::parse(response->body, nullptr, false) : Json("no answer");
  };

  std::thread first([&] { EXPECT_EQ(call("test_sync", {{"who", "first"}}), (Json{{"ok", "first"}})); });
  // Without this wait the second call could arrive first and the order checked below would be left
  // to chance.
  ASSERT_TRUE(gate.wait_entered(1));
  std::thread second([&] { EXPECT_EQ(call("test_sync", {{"who", "second"}}), (Json{{"ok", "second"}})); });
  // The second call is at the bridge, held back while the first still runs.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (bridge_->queued_sync_commands() < 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(bridge_->queued_sync_commands(), 1) << "the second call never reached the bridge";
  // An async command is not held back by the running sync one.
  EXPECT_EQ(call("test_async", Json::object()), (Json{{"ok", "async"}}));
  {
    // The lock must be gone before release(), which takes the same mutex.
    std::lock_guard<std::mutex> check(gate.mutex);
    EXPECT_EQ(gate.order, (std::vector<std::string>{"first", "async"}));
    EXPECT_EQ(gate.most_active, 2);
  }

  gate.release();
  // The handlers refer to the local gate, so both calls must be over before the test body ends.
  first.join();
  second.join();
  std::lock_guard<std::mutex> check(gate.mutex);
  // "second" was sent before "async" yet comes last, because it had to wait for "first" to finish.
  EXPECT_EQ(gate.order, (std::vector<std::string>{"first", "async", "second"}));
}

// Collects an event stream on a thread of its own.
class StreamReader {
 public:
  StreamReader(int port, const std::string& token) : client_("127.0.0.1", port) {
    // Longer than kWait, so a quiet stream is not given up by the client while a test still waits
    // on it.
    client_.set_read_timeout(30, 0);
    thread_ = std::thread([this, token] {
      // Get blocks until the stream ends. Chunks can break anywhere, even inside an event, so they
      // are gathered into one text and searched as a whole.
      client_.Get(("/events?token=" + token).c_str(), [this](const char* data, size_t size) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          text_.append(data, size);
        }
        arrived_.notify_all();
        return true;
      });
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      arrived_.notify_all();
    });
  }
  ~StreamReader() {
    // Blocks until the stream is over, so a test should stop the bridge before its readers go out
    // of scope.
    if (thread_.joinable()) thread_.join();
  }

  // Looks at everything received so far, so text that came before the call counts too.
  bool wait_for(const std::string& wanted) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, kWait, [&] { return text_.find(wanted) != std::string::npos; });
  }
  bool wait_for_end() {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, kWait, [&] { return ended_; });
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  httplib::Client client_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string text_;
  bool ended_ = false;
  std::thread thread_;
};

TEST_F(TestBridgeTest, EventsReachEveryConnectedStreamInOrder) {
  StreamReader first(bridge_->port(), bridge_->token());
  StreamReader second(bridge_->port(), bridge_->token());
  // Both streams are expected to carry both events, so nothing is emitted until both are
  // connected.
  ASSERT_TRUE(bridge_->events().wait_for_clients(2, kWait));

  // One event is emitted in-process and one through the HTTP hook; both must arrive in the same
  // form.
  bridge_->events().emit("telemetry:app-switch", {{"eventType", "app_switch"}, {"note", "a\nb"}});
  post("/__test/emit", {{"name", "telemetry:event"}, {"payload", {{"n", 2}}}});

  // The line break in "note" stays escaped inside the JSON, since a raw one would split the data
  // line. A match on the joined text also proves the order, with nothing in between.
  const std::string expected =
      "event: telemetry:app-switch\ndata: {\"eventType\":\"app_switch\",\"note\":\"a\\nb\"}\n\n"
      "event: telemetry:event\ndata: {\"n\":2}\n\n";
  for (StreamReader* reader : {&first, &second}) {
    ASSERT_TRUE(reader->wait_for(expected)) << reader->text();
  }

  // Stopping the bridge ends open streams instead of hanging on them.
  bridge_->stop();
  EXPECT_TRUE(first.wait_for_end());
  EXPECT_TRUE(second.wait_for_end());
}

TEST_F(TestBridgeTest, ServesTheBundleWithTheTokenAndItsCookie) {
  auto page = client_->Get(("/?token=" + bridge_->token()).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->body, "<!doctype html><title>bar</title>");
  const std::string cookie = page->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);

  // The name and value up to the first semicolon, which is what a browser sends back; the
  // attributes stay behind.
  const std::string pair = cookie.substr(0, cookie.find(';'));
  // Another cookie comes first, so the bridge has to find its own among several.
  auto script = client_->Get("/assets/app.js", {{"Cookie", "theme=dark; " + pair}});
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");

  // The token is hexadecimal, so an "x" at the end can never match it.
  auto wrong_cookie = client_->Get("/assets/app.js", {{"Cookie", pair.substr(0, pair.size() - 1) + "x"}});
  ASSERT_TRUE(wrong_cookie);
  EXPECT_EQ(wrong_cookie->status, 403);
  // The cookie opens files, never the event stream.
  auto events = client_->Get("/events", {{"Cookie", pair}});
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 403);
}

TEST_F(TestBridgeTest, RefusesPathsOutsideTheBundle) {
  // These requests carry the right token, so the status depends on the path alone. Dot segments
  // are refused in plain and escaped form, even where /./index.html would stay inside the bundle,
  // and %5c is an escaped backslash. Missing files and folders give 404.
  const std::vector<std::pair<std::string, int>> cases = {
      {"/../secret.txt", 403},
      {"/assets/../../secret.txt", 403},
      {"/%2e%2e/secret.txt", 403},
      {"/assets/%2E%2E/%2e%2e/secret.txt", 403},
      {"/./index.html", 403},
      {"/assets/..%5c..%5csecret.txt", 403},
      {"/link-out.txt", 403},
      {"/missing.js", 404},
      {"/assets/", 404},
      {"/assets", 404},
  };
  for (const auto& [path, status] : cases) {
    auto response = client_->Get(path.c_str(), auth());
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->status, status) << path;
    EXPECT_EQ(response->body.find("do not serve"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace quorvin::testbridge
