#include "telemetry/telemetry_monitor.h"

#include "telemetry/telemetry_log.h"
#include "telemetry/text_util.h"

namespace quorvin::telemetry {

bool is_app_whitelisted(const ActiveAppInfo& app, const std::vector<std::string>& whitelisted_apps) {
  std::string name = to_lower_ascii(app.app_name);
  std::string bundle = to_lower_ascii(app.bundle_id.value_or(""));
  if (contains(name, "quorvin") || contains(bundle, "quorvin")) return true;
  for (const auto& entry : whitelisted_apps) {
    if (contains(name, to_lower_ascii(entry))) return true;
  }
  return false;
}

bool is_domain_whitelisted(const std::optional<std::string>& domain,
                           const std::vector<std::string>& whitelisted_domains) {
  if (!domain) return false;
  std::string lower = to_lower_ascii(*domain);
  for (const auto& entry : whitelisted_domains) {
    if (contains(lower, to_lower_ascii(entry))) return true;
  }
  return false;
}

bool should_log_tick(std::uint64_t n) { return n <= 3 || n % 5 == 0; }

TelemetryMonitor::TelemetryMonitor(std::shared_ptr<TelemetryEventEmitter> emitter,
                                   std::shared_ptr<PlatformMonitor> probe, std::string platform,
                                   std::shared_ptr<TickPacer> pacer)
    : emitter_(std::move(emitter)), probe_(std::move(probe)), platform_(std::move(platform)),
      pacer_(std::move(pacer)),
      injected_pacer_(pacer_ != nullptr) {}

TelemetryMonitor::~TelemetryMonitor() { stop_session(); }

void TelemetryMonitor::start_session(std::string session_id, TelemetryConfig config) {
  // One loop per monitor: a second start ends the first session cleanly.
  if (is_running_.load()) stop_session();
  {
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_ = std::move(config);
    std::lock_guard<std::mutex> thread_lock(thread_mutex_);
    if (injected_pacer_) pacer_->reset();
    else pacer_ = std::make_shared<IntervalPacer>(std::chrono::milliseconds(config_.poll_interval_ms));
  }
  {
    std::lock_guard<std::mutex> lock(session_mutex_);
    session_id_ = session_id;
  }
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_ = MonitorState{};
  }
  emitter_->emit_event(session_id, TelemetryEventType::SessionStart, std::nullopt, std::nullopt, std::nullopt);
  is_running_.store(true);
  std::lock_guard<std::mutex> lock(thread_mutex_);
  // A switch the probe sees happen is sampled at once instead of at the next
  // period; the tick it runs is an ordinary one.
  if (probe_) {
    std::weak_ptr<TickPacer> pacer = pacer_;
    watch_ = probe_->watch_changes([pacer] {
      if (auto alive = pacer.lock()) alive->wake();
    });
  }
  loop_ = std::thread([this] { run_monitor_loop(); });
}

void TelemetryMonitor::stop_session() {
  is_running_.store(false);
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    watch_.reset();
    if (pacer_) pacer_->stop();
    if (loop_.joinable()) loop_.join();
  }
  std::lock_guard<std::mutex> lock(session_mutex_);
  if (session_id_) {
    emitter_->emit_event(*session_id_, TelemetryEventType::SessionEnd, std::nullopt, std::nullopt, std::nullopt);
  }
  session_id_.reset();
}

void TelemetryMonitor::run_monitor_loop() {
  log_line("[Telemetry Loop] Starting monitor loop on platform: " + platform_);
  log_line("[Telemetry Loop] Using monitor: " + (probe_ ? probe_->platform_name() : std::string("none")));
  std::uint64_t interval;
  {
    std::lock_guard<std::mutex> lock(config_mutex_);
    interval = config_.poll_interval_ms;
  }
  log_line("[Telemetry Loop] Poll interval: " + std::to_string(interval) + "ms");
  std::uint64_t n = 0;
  while (is_running_.load()) {
    if (!pacer_->wait()) break;
    if (!is_running_.load()) break;
    ++n;
    if (should_log_tick(n)) log_line("[Telemetry Loop] Tick #" + std::to_string(n));
    run_tick(n);
  }
}

void TelemetryMonitor::run_tick(std::uint64_t n) {
  std::string session_id;
  {
    std::lock_guard<std::mutex> lock(session_mutex_);
    if (!session_id_) {
      log_line("[Telemetry Loop] No session ID, skipping");
      return;
    }
    session_id = *session_id_;
  }
  TelemetryConfig config;
  {
    std::lock_guard<std::mutex> lock(config_mutex_);
    config = config_;
  }
  if (!config.monitoring_enabled) {
    log_line("[Telemetry Loop] Config disabled, skipping");
    return;
  }

  std::optional<ActiveAppInfo> current;
  if (probe_) {
    auto sample = probe_->get_frontmost_app();
    if (sample) {
      current = std::move(*sample);
    } else if (n <= 3) {
      log_line("[Telemetry Loop] Failed to get frontmost app: " + sample.error());
    }
  } else if (n <= 3) {
    log_line("[Telemetry Loop] Failed to get frontmost app: no probe");
  }
  if (n <= 3) log_line("[Telemetry Loop] Active app: " + (current ? current->app_name : std::string("None")));

  std::lock_guard<std::mutex> lock(state_mutex_);
  if (!current) return;
  const auto& previous = state_.last_app;

  bool app_changed = !previous || previous->app_name != current->app_name;
  if (app_changed) {
    bool whitelisted = is_app_whitelisted(*current, config.whitelisted_apps);
    emitter_->emit_event(session_id, TelemetryEventType::AppSwitch, current, std::nullopt, std::nullopt);
    if (whitelisted) {
      if (!state_.on_whitelisted) {
        emitter_->emit_event(session_id, TelemetryEventType::ReturnToWhitelisted, current, std::nullopt,
                             std::nullopt);
        state_.on_whitelisted = true;
      }
    } else {
      if (!config.whitelisted_apps.empty()) {
        emitter_->emit_event(session_id, TelemetryEventType::NonWhitelistedApp, current, std::nullopt,
                             std::nullopt);
      }
      state_.on_whitelisted = false;
    }
  }

  if (config.track_browser_tabs && probe_->is_browser(current->bundle_id)) {
    auto tab = probe_->get_browser_tab(current->bundle_id);
    if (tab) {
      bool tab_changed = !state_.last_browser_tab || state_.last_browser_tab->url != tab->url;
      if (tab_changed) {
        bool domain_ok = is_domain_whitelisted(tab->domain, config.whitelisted_domains);
        emitter_->emit_event(session_id, TelemetryEventType::TabSwitch, current, tab, std::nullopt);
        if (!domain_ok && !config.whitelisted_domains.empty()) {
          emitter_->emit_event(session_id, TelemetryEventType::NonWhitelistedDomain, current, tab, std::nullopt);
        }
        state_.last_browser_tab = std::move(tab);
      }
    }
  }

  state_.last_app = std::move(current);
}

}  // namespace quorvin::telemetry
