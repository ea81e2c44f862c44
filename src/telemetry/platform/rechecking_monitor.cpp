#include "telemetry/platform/rechecking_monitor.h"

#include <vector>

#include "telemetry/telemetry_log.h"

namespace quorvin::telemetry {

RecheckingMonitor::RecheckingMonitor(Factory factory, Now now, std::chrono::steady_clock::duration period)
    : factory_(std::move(factory)), now_(std::move(now)), period_(period) {
  inner_ = factory_();
  last_check_ = now_();
}

std::shared_ptr<PlatformMonitor> RecheckingMonitor::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_;
}

void RecheckingMonitor::recheck_if_due(bool forced) const {
  std::unique_lock<std::mutex> serial(rechecking_, std::try_to_lock);
  // Someone else is re-checking: their answer will do.
  if (!serial.owns_lock()) {
    if (!forced) return;
    serial.lock();
  }
  std::shared_ptr<PlatformMonitor> was;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = now_();
    // The clock first: a sample between re-checks costs no status read.
    if (!forced && now - last_check_ < period_) return;
    last_check_ = now;
    if (inner_->status().ready()) return;
    was = inner_;
  }
  auto fresh = factory_();
  if (!fresh) return;
  const MonitorStatus before = was->status();
  const MonitorStatus after = fresh->status();
  // Keep what runs unless the new backend is ready or says something new
  // (another step, another explanation): building the same failure again
  // changes nothing for the user.
  if (!after.ready() && after.state == before.state && after.backend == before.backend &&
      after.explanation == before.explanation) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inner_ = fresh;
  }
  log_line("[Telemetry Loop] Monitor backend: " + after.backend);
  // The loop's watch moves to the new backend; the old handles are dropped
  // outside every lock, since dropping one can wait for a call in progress.
  std::vector<std::shared_ptr<void>> dropped;
  std::vector<std::function<void()>> to_call;
  {
    std::lock_guard<std::mutex> lock(watches_->mutex);
    for (auto& [id, watch] : watches_->list) {
      dropped.push_back(std::move(watch.inner_handle));
      watch.inner_handle = fresh->watch_changes(watch.changed);
      to_call.push_back(watch.changed);
    }
  }
  dropped.clear();
  // What a sample sees has changed: the loop samples at once.
  for (auto& changed : to_call) changed();
}

tl::expected<ActiveAppInfo, std::string> RecheckingMonitor::get_frontmost_app() {
  recheck_if_due(false);
  return current()->get_frontmost_app();
}

tl::expected<std::uint64_t, std::string> RecheckingMonitor::get_idle_time_seconds() {
  // No re-check from here: the shell's visibility watch reads idle time on
  // the main thread, where building a backend (up to a second's wait on the
  // bus and the compositor) would freeze the window; the loop's own samples
  // re-check often enough.
  return current()->get_idle_time_seconds();
}

std::string RecheckingMonitor::platform_name() const { return current()->platform_name(); }

std::string RecheckingMonitor::backend_name() const { return current()->backend_name(); }

MonitorStatus RecheckingMonitor::status() const {
  recheck_if_due(false);
  return current()->status();
}

void RecheckingMonitor::recheck() { recheck_if_due(true); }

bool RecheckingMonitor::is_browser(const std::optional<std::string>& bundle_id) const {
  return current()->is_browser(bundle_id);
}

std::optional<BrowserTabInfo> RecheckingMonitor::get_browser_tab(const std::optional<std::string>& bundle_id) {
  return current()->get_browser_tab(bundle_id);
}

std::shared_ptr<void> RecheckingMonitor::watch_changes(std::function<void()> changed) {
  auto watches = watches_;
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> lock(watches->mutex);
    id = watches->next++;
    watches->list[id] = Watch{changed, current()->watch_changes(changed)};
  }
  return std::shared_ptr<void>(nullptr, [watches, id](void*) {
    std::shared_ptr<void> inner_handle;
    {
      std::lock_guard<std::mutex> lock(watches->mutex);
      auto it = watches->list.find(id);
      if (it == watches->list.end()) return;
      inner_handle = std::move(it->second.inner_handle);
      watches->list.erase(it);
    }
  });
}

}  // namespace quorvin::telemetry
