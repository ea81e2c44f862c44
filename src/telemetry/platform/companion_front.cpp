#include "telemetry/platform/companion_front.h"

namespace quorvin::telemetry {

ActiveAppInfo CompanionFront::sample(AppResolver& resolver, const WindowFacts& facts, std::int64_t now_ms) {
  ResolvedApp app = resolver.resolve(facts);
  remember(app.app_name, facts.pid);
  return ActiveAppInfo{app.app_name, app.bundle_id, facts.title, now_ms};
}

void CompanionFront::remember(std::string app_name, std::optional<std::uint32_t> pid) {
  std::lock_guard<std::mutex> lock(mutex_);
  app_name_ = std::move(app_name);
  pid_ = pid;
}

void CompanionFront::forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  app_name_.clear();
  pid_.reset();
}

std::optional<BrowserTabInfo> CompanionFront::tab(const std::optional<std::string>& bundle_id) const {
  if (!companions_) return std::nullopt;
  std::string app_name;
  std::optional<std::uint32_t> pid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    app_name = app_name_;
    pid = pid_;
  }
  // Without a pid (the wlroots protocol gives none) the companion is matched
  // by the browser's name alone.
  return companions_->tab_for_window(app_name, pid, bundle_id);
}

std::shared_ptr<void> CompanionFront::watch(std::shared_ptr<void> windows, const std::function<void()>& changed) const {
  struct Watch {
    std::shared_ptr<void> windows;
    std::shared_ptr<void> reports;
  };
  auto watch = std::make_shared<Watch>();
  watch->windows = std::move(windows);
  if (companions_) watch->reports = companions_->on_report(changed);
  return watch;
}

}  // namespace quorvin::telemetry
