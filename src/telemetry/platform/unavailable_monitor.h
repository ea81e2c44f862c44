#pragma once

#include "telemetry/platform/platform_monitor.h"

namespace quorvin::telemetry {

// A desktop that offers no portable way to learn the window in front (a
// Wayland session): every sample reports no application, so the loop runs
// and simply sees nothing, rather than failing.
class UnavailableMonitor final : public PlatformMonitor {
 public:
  // `explanation` says what the session lacks; every sample answers it.
  explicit UnavailableMonitor(std::string platform, std::string explanation = "Monitoring needs an X11 session")
      : platform_(std::move(platform)), explanation_(std::move(explanation)) {}

  tl::expected<ActiveAppInfo, std::string> get_frontmost_app() override {
    return tl::unexpected<std::string>(explanation_);
  }
  tl::expected<std::uint64_t, std::string> get_idle_time_seconds() override {
    return tl::unexpected<std::string>("Idle time is not available in this session");
  }
  std::string platform_name() const override { return platform_; }
  bool is_browser(const std::optional<std::string>&) const override { return false; }
  std::optional<BrowserTabInfo> get_browser_tab(const std::optional<std::string>&) override { return std::nullopt; }

 private:
  std::string platform_;
  std::string explanation_;
};

}  // namespace quorvin::telemetry
