#include "telemetry/platform/scripted_monitor.h"

#include "telemetry/browser_tabs.h"

namespace quorvin::telemetry {

ScriptedMonitor::ScriptedMonitor(const Clock& clock) : clock_(clock) {}

void ScriptedMonitor::set_frontmost(std::optional<ActiveAppInfo> app) {
  std::lock_guard<std::mutex> lock(mutex_);
  frontmost_ = std::move(app);
}

void ScriptedMonitor::set_tab(std::optional<BrowserTabInfo> tab) {
  std::lock_guard<std::mutex> lock(mutex_);
  tab_ = std::move(tab);
}

void ScriptedMonitor::set_idle_seconds(std::uint64_t seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_seconds_ = seconds;
}

void ScriptedMonitor::set_status(MonitorStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = std::move(status);
}

std::string ScriptedMonitor::backend_name() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_.backend;
}

MonitorStatus ScriptedMonitor::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

tl::expected<ActiveAppInfo, std::string> ScriptedMonitor::get_frontmost_app() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!frontmost_) return fail("Failed to get frontmost application");
  ActiveAppInfo sample = *frontmost_;
  sample.active_since = clock_.now_ms();
  return sample;
}

tl::expected<std::uint64_t, std::string> ScriptedMonitor::get_idle_time_seconds() {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_seconds_;
}

bool ScriptedMonitor::is_browser(const std::optional<std::string>& bundle_id) const {
  return telemetry::is_browser(bundle_id) || is_linux_browser(bundle_id);
}

std::optional<BrowserTabInfo> ScriptedMonitor::get_browser_tab(const std::optional<std::string>&) {
  std::lock_guard<std::mutex> lock(mutex_);
  return tab_;
}

}  // namespace quorvin::telemetry
