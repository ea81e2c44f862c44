#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "telemetry/platform/platform_monitor.h"

namespace quorvin::shell {

// The activity monitor's probe as the desktop program hands it to the core.
// A thought parked with the capture key is not a switch away from the work:
// while a capture is open, a sample that finds this program in front reports
// the application the monitor last saw instead, so the loop sees no change,
// neither when the bar takes the focus nor when it hands it back.
//
// Outside a capture the program's own window passes through unchanged (the
// monitor counts it as whitelisted, as it always has).
class CaptureAwareProbe final : public telemetry::PlatformMonitor {
 public:
  explicit CaptureAwareProbe(std::shared_ptr<telemetry::PlatformMonitor> inner);

  // Main thread; the monitor's thread reads it at its next sample.
  void set_capturing(bool capturing);
  bool capturing() const { return capturing_.load(); }

  tl::expected<telemetry::ActiveAppInfo, std::string> get_frontmost_app() override;
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override;
  std::string platform_name() const override;
  std::string backend_name() const override;
  telemetry::MonitorStatus status() const override;
  void recheck() override;
  bool is_browser(const std::optional<std::string>& bundle_id) const override;
  std::optional<telemetry::BrowserTabInfo> get_browser_tab(const std::optional<std::string>& bundle_id) override;
  // The inner probe's change notices pass straight through: a capture changes
  // what a sample answers, never when the loop takes one.
  std::shared_ptr<void> watch_changes(std::function<void()> changed) override;

 private:
  std::shared_ptr<telemetry::PlatformMonitor> inner_;
  std::atomic<bool> capturing_{false};
  std::mutex mutex_;
  // A capture on Wayland asks who is in front from the main thread while the
  // monitor's loop may be sampling: the inner probe answers one at a time.
  std::mutex sample_mutex_;
  std::optional<telemetry::ActiveAppInfo> last_reported_;
  // The first held sample of each capture is logged.
  bool announced_ = false;
};

// Whether a sample is this program's own window, by the rule the monitor uses
// to whitelist it: "quorvin" in its name or identifier, in any case.
bool is_own_app(const telemetry::ActiveAppInfo& app);

}  // namespace quorvin::shell
