#include "telemetry/app_control.h"
#include "telemetry/applescript.h"
#include "telemetry/telemetry_log.h"
#include "telemetry/text_util.h"

namespace quorvin::telemetry {

namespace {

std::string tab_or_window_script(const std::string& application, const std::string& close_tab) {
  return "tell application \"" + application +
         "\"\n                if (count of windows) > 0 then\n                    tell front window\n"
         "                        if (count of tabs) > 1 then\n                            " +
         close_tab +
         "\n                        else\n                            close\n                        end if\n"
         "                    end tell\n                end if\n            end tell";
}

std::string error_output(const ProcessOutput& output) {
  if (output.timed_out) return "timed out";
  return trim(lossy_utf8(output.stderr_text));
}

}  // namespace

std::string focus_script(const std::string& app_name) {
  return "tell application \"" + escape_applescript(app_name) + "\" to activate";
}

std::string minimize_script(const std::string& app_name) {
  return "tell application \"System Events\"\n                tell process \"" + escape_applescript(app_name) +
         "\"\n                    try\n                        set visible to false\n                    end try\n"
         "                end tell\n            end tell";
}

std::string close_tab_script(const std::string& browser_name) {
  std::string lower = to_lower_ascii(browser_name);
  if (contains(lower, "chrome")) return tab_or_window_script("Google Chrome", "close active tab");
  if (contains(lower, "safari")) return tab_or_window_script("Safari", "close current tab");
  if (contains(lower, "firefox")) {
    return "tell application \"System Events\"\n                tell process \"Firefox\"\n"
           "                    keystroke \"w\" using command down\n                end tell\n            end tell";
  }
  if (contains(lower, "arc")) {
    return "tell application \"Arc\"\n                if (count of windows) > 0 then\n"
           "                    tell front window\n                        close active tab\n"
           "                    end tell\n                end if\n            end tell";
  }
  if (contains(lower, "brave")) return tab_or_window_script("Brave Browser", "close active tab");
  if (contains(lower, "edge")) return tab_or_window_script("Microsoft Edge", "close active tab");
  return "tell application \"System Events\"\n                    tell process \"" + escape_applescript(browser_name) +
         "\"\n                        keystroke \"w\" using command down\n                    end tell\n"
         "                end tell";
}

Result MacOSAppControl::focus_app(const std::string& app_name) {
  log_line("[Telemetry] Focusing app: " + app_name);
  auto output = runner_->run({"osascript", "-e", focus_script(app_name)});
  if (!output) return fail("Failed to execute osascript: " + output.error());
  if (output->success()) {
    log_line("[Telemetry] Successfully focused: " + app_name);
    return true;
  }
  log_line("[Telemetry] Failed to focus " + app_name + ": " + error_output(*output));
  // `open` takes the name as one argument, never through a shell.
  auto opened = runner_->run({"open", "-a", app_name});
  if (!opened) return fail("Failed to execute open: " + opened.error());
  if (opened->success()) {
    log_line("[Telemetry] Successfully focused via open: " + app_name);
    return true;
  }
  return false;
}

Result MacOSAppControl::minimize_app(const std::string& app_name) {
  log_line("[Telemetry] Minimizing app: " + app_name);
  auto output = runner_->run({"osascript", "-e", minimize_script(app_name)});
  if (!output) return fail("Failed to execute osascript: " + output.error());
  if (output->success()) {
    log_line("[Telemetry] Successfully minimized: " + app_name);
    return true;
  }
  log_line("[Telemetry] Failed to minimize " + app_name + ": " + error_output(*output));
  return false;
}

Result MacOSAppControl::close_browser_tab(const std::string& browser_name) {
  log_line("[Telemetry] Closing tab in browser: " + browser_name);
  auto output = runner_->run({"osascript", "-e", close_tab_script(browser_name)});
  if (!output) return fail("Failed to execute osascript: " + output.error());
  if (output->success()) {
    log_line("[Telemetry] Successfully closed tab in: " + browser_name);
    return true;
  }
  log_line("[Telemetry] Failed to close tab in " + browser_name + ": " + error_output(*output));
  return false;
}

}  // namespace quorvin::telemetry
