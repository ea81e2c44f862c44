#pragma once

#include <atomic>
#include <filesystem>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/core.h"
#include "sse_broadcaster.h"
#include "support/clock.h"
#include "support/window_host.h"
#include "testing/recording_window_host.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace quorvin::telemetry {
class ScriptedMonitor;
}

namespace quorvin::testbridge {

struct BridgeOptions {
  // The application data directory itself: "quorvin.db" is created in it.
  std::filesystem::path data_dir;
  // The built UI bundle to serve; none means only the API is served.
  std::optional<std::filesystem::path> ui_dir;
  // "scripted" (answers set through /__test/...) or "x11" (the real desktop).
  std::string probe = "scripted";
  // The platform text commands answer; empty means the detected one.
  std::string platform;
  // Empty means a fresh random token.
  std::string token;
};

// Decides whether a request carries the run's token in its header. Endpoints
// added from outside (the scripted probe's) use it for their own checks.
using Authorizer = std::function<bool(const httplib::Request&)>;

// The real core behind a loopback HTTP server, for browser and script tests:
// commands, events as server-sent events, the UI bundle, and /__test/ hooks
// into the clock, the window and the probe.
class TestBridge {
 public:
  static tl::expected<std::unique_ptr<TestBridge>, std::string> create(BridgeOptions options);
  ~TestBridge();
  TestBridge(const TestBridge&) = delete;
  TestBridge& operator=(const TestBridge&) = delete;

  // Binds 127.0.0.1:`port` (0 = any free port) and serves on a thread of its
  // own. Connections are queued from the moment this returns.
  tl::expected<int, std::string> start(int port);
  // Ends the event streams and the server; idempotent.
  void stop();

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  Authorizer authorizer() const;

  // For adding endpoints before start().
  httplib::Server& http() { return *server_; }
  SseBroadcaster& events() { return events_; }
  testing::RecordingWindowHost& window() { return window_; }
  SwitchableClock& clock() { return clock_; }
  Core& core() { return *core_; }
  // The scripted probe, when the bridge runs with one.
  telemetry::ScriptedMonitor* scripted_monitor() { return scripted_.get(); }
  // Synchronous commands waiting for the one running now.
  int queued_sync_commands() const { return sync_queued_; }
  // Addresses the page asked to open in the browser (recorded, never opened).
  std::vector<std::string> opened_urls() const;

 private:
  explicit TestBridge(BridgeOptions options);
  void install_routes();
  void install_ui_routes();
  bool header_authorized(const httplib::Request& request) const;
  bool request_authorized(const httplib::Request& request) const;
  // The reply's wire text, {"ok": ...} or {"error": ...}.
  std::string invoke(const std::string& command, const Json& args);
  std::string cookie_name() const;

  BridgeOptions options_;
  std::string token_;
  int port_ = 0;

  SwitchableClock clock_;
  SseBroadcaster events_;
  testing::RecordingWindowHost window_;
  MainWindowDirectory windows_;
  std::shared_ptr<telemetry::ScriptedMonitor> scripted_;
  std::unique_ptr<Core> core_;

  // Synchronous commands run one at a time in arrival order, as they do on
  // the desktop program's main thread; async commands overlap freely.
  std::mutex sync_commands_;
  std::atomic<int> sync_queued_{0};

  mutable std::mutex opened_mutex_;
  std::vector<std::string> opened_urls_;

  // What the next file dialog answers: a path, or nothing for "Cancel"
  // (set through /__test/dialog; each dialog takes one answer).
  std::mutex dialog_mutex_;
  std::deque<std::optional<std::string>> dialog_answers_;
  std::optional<std::string> next_dialog_answer();

  std::unique_ptr<httplib::Server> server_;
  std::thread serving_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> listen_returned_{false};
};

}  // namespace quorvin::testbridge
