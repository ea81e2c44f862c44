#include "permissions/permission_state.h"

#include "telemetry/telemetry_log.h"
#include "telemetry/text_util.h"

namespace quorvin::telemetry {

void to_json(Json& json, const MonitorStatus& status) {
  json = Json::object();
  json["backend"] = status.backend;
  json["state"] = state_name(status.state);
  json["explanation"] = status.explanation;
  json["stepAction"] = status.step_action ? Json(*status.step_action) : Json(nullptr);
  json["stepLabel"] = status.step_label ? Json(*status.step_label) : Json(nullptr);
}

}  // namespace quorvin::telemetry

namespace quorvin::permissions {

using telemetry::log_line;

std::string to_string(PermissionStatus status) {
  switch (status) {
    case PermissionStatus::Granted: return "granted";
    case PermissionStatus::Denied: return "denied";
    case PermissionStatus::Unknown: return "unknown";
    case PermissionStatus::NotRequired: return "not_required";
  }
  return "unknown";
}

std::string log_name(PermissionStatus status) {
  switch (status) {
    case PermissionStatus::Granted: return "Granted";
    case PermissionStatus::Denied: return "Denied";
    case PermissionStatus::Unknown: return "Unknown";
    case PermissionStatus::NotRequired: return "NotRequired";
  }
  return "Unknown";
}

std::string to_string(PermissionType type) {
  switch (type) {
    case PermissionType::Accessibility: return "accessibility";
    case PermissionType::ScreenRecording: return "screen_recording";
    case PermissionType::Automation: return "automation";
  }
  return "accessibility";
}

void to_json(Json& json, const PermissionDetail& detail) {
  json = Json::object();
  json["permission_type"] = to_string(detail.permission_type);
  json["status"] = to_string(detail.status);
  json["required"] = detail.required;
  json["description"] = detail.description;
}

void to_json(Json& json, const PermissionState& state) {
  json = Json::object();
  json["platform"] = state.platform;
  json["allGranted"] = state.all_granted;
  json["permissions"] = state.permissions;
  json["instructions"] = state.instructions ? Json(*state.instructions) : Json(nullptr);
  if (state.monitor) json["monitor"] = *state.monitor;
}


std::string macos_instructions() {
  return "Quorvin needs Accessibility permission to detect which apps you're using.\n\n"
         "1. Click 'Open Settings' below\n"
         "2. Find 'Quorvin' in the list\n"
         "3. Toggle it ON\n"
         "4. You may need to restart the app";
}

namespace {

PermissionStatus direct_check(telemetry::ProcessRunner& runner) {
  auto output = runner.run({"osascript", "-l", "JavaScript", "-e", kAxTrustedScript});
  if (!output) {
    log_line("[Permissions] AXIsProcessTrusted check error: " + output.error());
    return PermissionStatus::Unknown;
  }
  std::string text = telemetry::trim(telemetry::lossy_utf8(output->stdout_text));
  log_line("[Permissions] AXIsProcessTrusted check - stdout: '" + text + "'");
  if (text == "true" || text == "1") return PermissionStatus::Granted;
  if (text == "false" || text == "0") return PermissionStatus::Denied;
  return PermissionStatus::Unknown;
}

PermissionStatus system_events_check(telemetry::ProcessRunner& runner) {
  auto output = runner.run({"osascript", "-e", kSystemEventsScript});
  if (!output) {
    log_line("[Permissions] osascript check error: " + output.error());
    return PermissionStatus::Unknown;
  }
  std::string out = telemetry::trim(telemetry::lossy_utf8(output->stdout_text));
  std::string err_raw = telemetry::lossy_utf8(output->stderr_text);
  log_line(std::string("[Permissions] osascript check - success: ") + (output->success() ? "true" : "false") +
           ", stdout: '" + out + "', stderr: '" + telemetry::trim(err_raw) + "'");
  if (output->success()) {
    log_line("[Permissions] -> Granted (command succeeded)");
    return PermissionStatus::Granted;
  }
  std::string lower = telemetry::to_lower_ascii(err_raw);
  for (const char* marker : {"not allowed", "assistive", "accessibility", "1002"}) {
    if (telemetry::contains(lower, marker)) {
      log_line("[Permissions] -> Denied (permission error in stderr)");
      return PermissionStatus::Denied;
    }
  }
  log_line("[Permissions] -> Unknown (command failed but no permission error)");
  return PermissionStatus::Unknown;
}

PermissionState accessibility_state(const std::string& platform, bool granted, PermissionStatus detail_status,
                                    std::optional<std::string> instructions) {
  PermissionState state;
  state.platform = platform;
  state.all_granted = granted;
  state.permissions.push_back(
      PermissionDetail{PermissionType::Accessibility, detail_status, true, kAccessibilityDescription});
  state.instructions = std::move(instructions);
  return state;
}

PermissionState wayland_state(const std::string& platform, const std::optional<telemetry::MonitorStatus>& monitor) {
  using State = telemetry::MonitorStatus::State;
  const telemetry::MonitorStatus status =
      monitor ? *monitor
              : telemetry::MonitorStatus{"none", State::unavailable,
                                         "Quorvin could not tell which desktop this Wayland session runs.", {}, {}};
  log_line("[Permissions] Monitor backend: " + status.backend + " (" + telemetry::state_name(status.state) + ")");
  PermissionState state;
  if (status.state == State::ready) {
    // The backend sees the window in front: nothing to grant, no screen.
    state = accessibility_state(platform, true, PermissionStatus::NotRequired, std::nullopt);
  } else {
    state = accessibility_state(platform, false, PermissionStatus::Denied, status.explanation);
  }
  state.monitor = status;
  return state;
}

}  // namespace

PermissionState get_permission_state(const std::string& platform, telemetry::ProcessRunner& runner,
                                     const std::optional<telemetry::MonitorStatus>& monitor) {
  log_line("[Permissions] Checking accessibility permissions...");
  if (platform == "linux-x11") {
    // An X11 desktop lets any client read the active window: nothing to grant.
    return accessibility_state(platform, true, PermissionStatus::NotRequired, std::nullopt);
  }
  if (platform == "linux-wayland") return wayland_state(platform, monitor);
  if (platform != "macos") {
    return accessibility_state(platform, false, PermissionStatus::Denied,
                               "Quorvin cannot see which app you are using on this platform.");
  }
  PermissionStatus direct = direct_check(runner);
  log_line("[Permissions] Direct check result: " + log_name(direct));
  bool granted = true;
  if (direct != PermissionStatus::Granted) {
    PermissionStatus events = system_events_check(runner);
    log_line("[Permissions] System Events check result: " + log_name(events));
    if (events == PermissionStatus::Granted) {
      granted = true;
    } else if (direct == PermissionStatus::Denied && events == PermissionStatus::Denied) {
      log_line("[Permissions] Both methods report Denied");
      granted = false;
    } else {
      log_line("[Permissions] Inconclusive - assuming Granted for better UX");
      granted = true;
    }
  }
  if (granted) return accessibility_state(platform, true, PermissionStatus::Granted, std::nullopt);
  return accessibility_state(platform, false, PermissionStatus::Denied, macos_instructions());
}

bool are_permissions_granted(const std::string& platform, telemetry::ProcessRunner& runner,
                             const std::optional<telemetry::MonitorStatus>& monitor) {
  return get_permission_state(platform, runner, monitor).all_granted;
}

Status open_accessibility_settings(const std::string& platform, telemetry::ProcessRunner& runner) {
  if (platform != "macos") {
    log_line("[Permissions] No system settings to open on " + platform);
    return {};
  }
  // The settings window is not waited for; starting it is all that counts.
  auto started = runner.spawn_detached({"open", kAccessibilitySettingsUrl});
  if (!started) return fail("Failed to open System Preferences: " + started.error());
  return {};
}

}  // namespace quorvin::permissions
