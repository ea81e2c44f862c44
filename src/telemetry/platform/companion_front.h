#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "telemetry/browser_tab_info.h"
#include "telemetry/companion/companion_hub.h"
#include "telemetry/platform/active_app_info.h"
#include "telemetry/platform/app_resolver.h"
#include "telemetry/platform/window_facts.h"

namespace quorvin::telemetry {

// What a probe last saw in front, kept for the browser companions: their
// window matching wants the application's name and, where the desktop tells,
// its process. Samples are taken on the loop's thread; a tab may be asked for
// from another, so the two are kept under a lock of their own.
class CompanionFront {
 public:
  explicit CompanionFront(std::shared_ptr<companion::CompanionHub> companions) : companions_(std::move(companions)) {}

  // Names `facts` through `resolver` into the sample the loop compares, and
  // remembers its name and process.
  ActiveAppInfo sample(AppResolver& resolver, const WindowFacts& facts, std::int64_t now_ms);
  void remember(std::string app_name, std::optional<std::uint32_t> pid);
  // Nothing is in front (an empty workspace, the overview).
  void forget();

  // The active tab of the browser last in front; nothing without a companion.
  std::optional<BrowserTabInfo> tab(const std::optional<std::string>& bundle_id) const;

  // One handle for a probe's window watch and the companions' reports, both
  // of which call `changed`.
  std::shared_ptr<void> watch(std::shared_ptr<void> windows, const std::function<void()>& changed) const;

 private:
  std::shared_ptr<companion::CompanionHub> companions_;
  mutable std::mutex mutex_;
  std::string app_name_;
  std::optional<std::uint32_t> pid_;
};

}  // namespace quorvin::telemetry
