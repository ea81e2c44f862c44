#include "shell/capture_probe.h"

#include <iostream>

#include "telemetry/text_util.h"

namespace quorvin::shell {

bool is_own_app(const telemetry::ActiveAppInfo& app) {
  return telemetry::contains(telemetry::to_lower_ascii(app.app_name), "quorvin") ||
         telemetry::contains(telemetry::to_lower_ascii(app.bundle_id.value_or("")), "quorvin");
}

CaptureAwareProbe::CaptureAwareProbe(std::shared_ptr<telemetry::PlatformMonitor> inner) : inner_(std::move(inner)) {}

void CaptureAwareProbe::set_capturing(bool capturing) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (capturing && !capturing_.load()) announced_ = false;
  capturing_.store(capturing);
}

tl::expected<telemetry::ActiveAppInfo, std::string> CaptureAwareProbe::get_frontmost_app() {
  if (!inner_) return fail("no probe");
  std::lock_guard<std::mutex> one_at_a_time(sample_mutex_);
  auto sample = inner_->get_frontmost_app();
  if (!sample) return sample;
  std::lock_guard<std::mutex> lock(mutex_);
  if (capturing_.load() && is_own_app(*sample) && last_reported_) {
    telemetry::ActiveAppInfo held = *last_reported_;
    held.active_since = sample->active_since;
    if (!announced_) {
      announced_ = true;
      std::cout << "[Shell] Capture: the activity monitor still sees " << held.app_name << std::endl;
    }
    return held;
  }
  last_reported_ = *sample;
  return sample;
}

tl::expected<std::uint64_t, std::string> CaptureAwareProbe::get_idle_time_seconds() {
  if (!inner_) return fail("no probe");
  return inner_->get_idle_time_seconds();
}

std::string CaptureAwareProbe::platform_name() const { return inner_ ? inner_->platform_name() : "none"; }

std::string CaptureAwareProbe::backend_name() const { return inner_ ? inner_->backend_name() : "none"; }

void CaptureAwareProbe::recheck() {
  if (inner_) inner_->recheck();
}

telemetry::MonitorStatus CaptureAwareProbe::status() const {
  if (inner_) return inner_->status();
  return telemetry::MonitorStatus{"none", telemetry::MonitorStatus::State::unavailable, "No probe runs", {}, {}};
}

bool CaptureAwareProbe::is_browser(const std::optional<std::string>& bundle_id) const {
  return inner_ && inner_->is_browser(bundle_id);
}

std::optional<telemetry::BrowserTabInfo> CaptureAwareProbe::get_browser_tab(const std::optional<std::string>& bundle_id) {
  return inner_ ? inner_->get_browser_tab(bundle_id) : std::nullopt;
}

std::shared_ptr<void> CaptureAwareProbe::watch_changes(std::function<void()> changed) {
  return inner_ ? inner_->watch_changes(std::move(changed)) : nullptr;
}

}  // namespace quorvin::shell
