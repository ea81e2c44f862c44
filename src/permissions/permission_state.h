#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "telemetry/platform/monitor_status.h"
#include "telemetry/platform/process_runner.h"

namespace quorvin::telemetry {
// {"backend", "state", "explanation", "stepAction", "stepLabel"}; the step's
// keys are null when there is no step.
void to_json(Json& json, const MonitorStatus& status);
}  // namespace quorvin::telemetry

namespace quorvin::permissions {

enum class PermissionStatus { Granted, Denied, Unknown, NotRequired };
enum class PermissionType { Accessibility, ScreenRecording, Automation };

// "granted", ... as JSON; "Granted", ... in log lines.
std::string to_string(PermissionStatus status);
std::string log_name(PermissionStatus status);
std::string to_string(PermissionType type);

// The one record that keeps snake-case keys.
struct PermissionDetail {
  PermissionType permission_type = PermissionType::Accessibility;
  PermissionStatus status = PermissionStatus::Unknown;
  bool required = true;
  std::string description;
};

struct PermissionState {
  std::string platform;
  bool all_granted = false;
  std::vector<PermissionDetail> permissions;
  std::optional<std::string> instructions;
  // On Wayland: which backend watches the desktop and what it needs, for the
  // setup screen's text and its one button. Written after the other keys, as
  // "monitor"; absent elsewhere.
  std::optional<telemetry::MonitorStatus> monitor;
};

void to_json(Json& json, const PermissionDetail& detail);
void to_json(Json& json, const PermissionState& state);

inline constexpr const char* kAccessibilityDescription = "Required to detect which app you're currently using";
inline constexpr const char* kAccessibilitySettingsUrl =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline constexpr const char* kAxTrustedScript = "ObjC.import('ApplicationServices'); $.AXIsProcessTrusted()";
inline constexpr const char* kSystemEventsScript = "tell application \"System Events\" to get name of first process";

std::string macos_instructions();

// The permission check of `platform`; macOS asks the system through osascript.
// On Wayland nothing is granted to a program: what counts is whether the
// desktop's backend sees the window in front, so the answer is `monitor`'s
// status -- ready is granted, a step or no backend is not, with the
// backend's explanation as the instructions.
PermissionState get_permission_state(const std::string& platform, telemetry::ProcessRunner& runner,
                                     const std::optional<telemetry::MonitorStatus>& monitor = std::nullopt);
bool are_permissions_granted(const std::string& platform, telemetry::ProcessRunner& runner,
                             const std::optional<telemetry::MonitorStatus>& monitor = std::nullopt);
// Opens the accessibility settings (macOS); elsewhere there is nothing to open.
Status open_accessibility_settings(const std::string& platform, telemetry::ProcessRunner& runner);

}  // namespace quorvin::permissions
