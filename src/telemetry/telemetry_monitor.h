#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/platform/platform_monitor.h"
#include "telemetry/telemetry_emitter.h"
#include "telemetry/tick_pacer.h"

namespace quorvin::telemetry {

struct TelemetryConfig {
  std::vector<std::string> whitelisted_apps;
  std::vector<std::string> whitelisted_domains;
  std::uint64_t poll_interval_ms = 2000;
  bool track_browser_tabs = true;
  bool monitoring_enabled = true;
};

// What the loop remembers between ticks.
struct MonitorState {
  std::optional<ActiveAppInfo> last_app;
  std::optional<BrowserTabInfo> last_browser_tab;
  bool on_whitelisted = false;
};

// Whether an application is allowed in the session: this program itself
// always is; otherwise any whitelist entry that is part of its name (any case).
bool is_app_whitelisted(const ActiveAppInfo& app, const std::vector<std::string>& whitelisted_apps);
// Whether a tab's domain contains any whitelisted domain entry (any case).
bool is_domain_whitelisted(const std::optional<std::string>& domain, const std::vector<std::string>& whitelisted_domains);
// The loop logs ticks 1-3 and every fifth tick only.
bool should_log_tick(std::uint64_t n);

// One session's monitor: samples the probe on a background thread and reports
// switches through the emitter.
class TelemetryMonitor {
 public:
  // `pacer` paces the loop; none means real time at the configured period.
  TelemetryMonitor(std::shared_ptr<TelemetryEventEmitter> emitter, std::shared_ptr<PlatformMonitor> probe,
                   std::string platform, std::shared_ptr<TickPacer> pacer = nullptr);
  ~TelemetryMonitor();
  TelemetryMonitor(const TelemetryMonitor&) = delete;
  TelemetryMonitor& operator=(const TelemetryMonitor&) = delete;

  // Emits session_start and starts the loop; the first tick runs at once.
  void start_session(std::string session_id, TelemetryConfig config);
  // Stops the loop (waiting for a tick in progress, so no event of this
  // session follows), emits session_end once, forgets the session.
  void stop_session();
  bool is_running() const { return is_running_.load(); }

 private:
  void run_monitor_loop();
  void run_tick(std::uint64_t n);

  std::shared_ptr<TelemetryEventEmitter> emitter_;
  std::shared_ptr<PlatformMonitor> probe_;
  std::string platform_;
  std::shared_ptr<TickPacer> pacer_;
  bool injected_pacer_;

  // Taken in this order only: session id, config, state (then the emitter's).
  std::mutex session_mutex_;
  std::optional<std::string> session_id_;
  std::mutex config_mutex_;
  TelemetryConfig config_;
  std::mutex state_mutex_;
  MonitorState state_;

  std::atomic<bool> is_running_{false};
  std::mutex thread_mutex_;
  std::thread loop_;
  // While a session runs: the probe's calls that wake the pacer.
  std::shared_ptr<void> watch_;
};

}  // namespace quorvin::telemetry
