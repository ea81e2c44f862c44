#pragma once

#include <mutex>
#include <optional>

#include "support/clock.h"
#include "telemetry/platform/platform_monitor.h"

namespace quorvin::telemetry {

// A probe whose answers are set from outside (tests, the test bridge's HTTP
// handlers); safe to set from any thread while the loop samples it.
class ScriptedMonitor : public PlatformMonitor {
 public:
  // Samples are stamped with `clock`'s time, as a real probe stamps its own.
  explicit ScriptedMonitor(const Clock& clock);

  // What the next samples return; nothing makes the probe fail.
  void set_frontmost(std::optional<ActiveAppInfo> app);
  // The tab reported while a browser is in front; nothing means no tab.
  void set_tab(std::optional<BrowserTabInfo> tab);
  void set_idle_seconds(std::uint64_t seconds);
  // What the probe says of the desktop (ready unless set): the setup screen
  // reads it on Wayland.
  void set_status(MonitorStatus status);

  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override;
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override;
  std::string platform_name() const override { return "scripted"; }
  std::string backend_name() const override;
  MonitorStatus status() const override;
  // Browsers are recognised by macOS bundle ids and Linux desktop ids alike,
  // so scripts may use either.
  bool is_browser(const std::optional<std::string>& bundle_id) const override;
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>& bundle_id) override;

 private:
  const Clock& clock_;
  mutable std::mutex mutex_;
  std::optional<ActiveAppInfo> frontmost_;
  std::optional<BrowserTabInfo> tab_;
  std::uint64_t idle_seconds_ = 0;
  MonitorStatus status_{"scripted", MonitorStatus::State::ready, "", {}, {}};
};

}  // namespace quorvin::telemetry
