#pragma once

#include "telemetry/platform/platform_monitor.h"

namespace quorvin::telemetry {

// A desktop where no backend sees the window in front (weston, an unknown
// compositor, a supported desktop missing its one step): every sample
// answers the explanation, so the loop runs and simply sees nothing, rather
// than failing. Its status is what the setup screen shows.
class UnavailableMonitor final : public PlatformMonitor {
 public:
  // `explanation` says what the session lacks; every sample answers it.
  explicit UnavailableMonitor(std::string platform,
                              std::string explanation = "Quorvin cannot see which app you are using on this platform")
      : platform_(std::move(platform)),
        status_{"none", MonitorStatus::State::unavailable, std::move(explanation), {}, {}} {}
  // A backend that was chosen but cannot run yet hands its own status over,
  // a step to take included (the backend's name stays in it).
  UnavailableMonitor(std::string platform, MonitorStatus status)
      : platform_(std::move(platform)), status_(std::move(status)) {}

  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override {
    return tl::unexpected<std::string>(status_.explanation);
  }
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override {
    return tl::unexpected<std::string>("Idle time is not available in this session");
  }
  std::string platform_name() const override { return platform_; }
  std::string backend_name() const override { return status_.backend; }
  MonitorStatus status() const override { return status_; }
  bool is_browser(const std::optional<std::string>&) const override { return false; }
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>&) override { return std::nullopt; }

 private:
  std::string platform_;
  MonitorStatus status_;
};

}  // namespace quorvin::telemetry
