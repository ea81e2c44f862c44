#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "telemetry/platform/platform_monitor.h"

namespace quorvin::telemetry {

// The Wayland probe as the program holds it: the backend the choice built,
// and, for as long as that backend's status is not ready, the choice run
// again once a period (a minute) so that a desktop that becomes watchable
// later (the GNOME extension loaded at the next log-in, KWin restarted) is
// picked up without restarting Quorvin. A re-check happens when a sample or
// a status read finds one due, and at once when recheck() is called (the
// setup screen's check).
//
// Samples go to whichever backend is current; the loop's change watch moves
// over to the new backend when one is swapped in, and hears of the swap.
class RecheckingMonitor final : public PlatformMonitor {
 public:
  using Factory = std::function<std::shared_ptr<PlatformMonitor>()>;
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kPeriod{60};

  // Builds the first backend with `factory` at once.
  RecheckingMonitor(Factory factory, Now now, std::chrono::steady_clock::duration period = kPeriod);

  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override;
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override;
  std::string platform_name() const override;
  std::string backend_name() const override;
  MonitorStatus status() const override;
  void recheck() override;
  bool is_browser(const std::optional<std::string>& bundle_id) const override;
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>& bundle_id) override;
  std::shared_ptr<void> watch_changes(std::function<void()> changed) override;

  // The backend samples go to now.
  std::shared_ptr<PlatformMonitor> current() const;

 private:
  // Re-runs the choice when the current backend is not ready and either
  // `forced` or a period has passed since the last run.
  void recheck_if_due(bool forced) const;

  Factory factory_;
  Now now_;
  std::chrono::steady_clock::duration period_;
  // Serialises re-checks, so two callers never build two backends.
  mutable std::mutex rechecking_;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<PlatformMonitor> inner_;
  mutable std::chrono::steady_clock::time_point last_check_;
  struct Watch {
    std::function<void()> changed;
    std::shared_ptr<void> inner_handle;
  };
  // Shared with the handles watch_changes returns, which may outlive this.
  struct Watches {
    std::mutex mutex;
    std::uint64_t next = 1;
    std::map<std::uint64_t, Watch> list;
  };
  std::shared_ptr<Watches> watches_ = std::make_shared<Watches>();
};

}  // namespace quorvin::telemetry
