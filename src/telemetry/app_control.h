#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/result.h"
#include "telemetry/platform/process_runner.h"

namespace quorvin::telemetry {

// Acts on other applications for the interventions. Each operation answers a
// boolean (false when nothing matched or the action failed) and an error only
// when its mechanism cannot run at all.
class AppControl {
 public:
  virtual ~AppControl() = default;
  virtual Result focus_app(const std::string& app_name) = 0;
  virtual Result minimize_app(const std::string& app_name) = 0;
  virtual Result close_browser_tab(const std::string& browser_name) = 0;
  // Brings the browser's tab that last showed `domain` to the front, with its
  // window. Only a browser companion knows the browser's tabs; where there is
  // none this is false, and the caller falls back to focusing applications.
  virtual Result activate_browser_tab(const std::string& browser_name, const std::string& domain) = 0;
};

// macOS: AppleScript through osascript, `open -a` as the focus fallback.
class MacOSAppControl final : public AppControl {
 public:
  explicit MacOSAppControl(std::shared_ptr<ProcessRunner> runner) : runner_(std::move(runner)) {}
  Result focus_app(const std::string& app_name) override;
  Result minimize_app(const std::string& app_name) override;
  Result close_browser_tab(const std::string& browser_name) override;
  Result activate_browser_tab(const std::string&, const std::string&) override { return false; }

 private:
  std::shared_ptr<ProcessRunner> runner_;
};

// Where no desktop can be driven (a Wayland session): nothing ever matches.
class UnavailableAppControl final : public AppControl {
 public:
  Result focus_app(const std::string&) override { return false; }
  Result minimize_app(const std::string&) override { return false; }
  Result close_browser_tab(const std::string&) override { return false; }
  Result activate_browser_tab(const std::string&, const std::string&) override { return false; }
};

// On Wayland: the control of the backend the session offers, looked for
// again at most once a period (a minute) while there is none, as the probe
// is, so that focus and minimise work once the desktop can be watched.
// Until then every action answers false, as UnavailableAppControl does.
class RecheckingAppControl final : public AppControl {
 public:
  // Answers null while the session offers no backend.
  using Factory = std::function<std::shared_ptr<AppControl>()>;
  using Now = std::function<std::chrono::steady_clock::time_point()>;

  // Asks `factory` once at once.
  RecheckingAppControl(Factory factory, Now now,
                       std::chrono::steady_clock::duration period = std::chrono::seconds(60));
  Result focus_app(const std::string& app_name) override;
  Result minimize_app(const std::string& app_name) override;
  Result close_browser_tab(const std::string& browser_name) override;
  Result activate_browser_tab(const std::string& browser_name, const std::string& domain) override;

 private:
  std::shared_ptr<AppControl> current();

  Factory factory_;
  Now now_;
  std::chrono::steady_clock::duration period_;
  std::mutex mutex_;
  std::shared_ptr<AppControl> inner_;
  std::chrono::steady_clock::time_point last_try_;
};

// The scripts, with the name escaped into its literal.
std::string focus_script(const std::string& app_name);
std::string minimize_script(const std::string& app_name);
std::string close_tab_script(const std::string& browser_name);

// The control of `platform`; X11 control launches applications through `runner`.
std::shared_ptr<AppControl> create_app_control(const std::string& platform, std::shared_ptr<ProcessRunner> runner);

}  // namespace quorvin::telemetry
