// The workspace query of the macOS build: the one piece of the macOS probe
// that needs Objective-C. Everything else of it is plain C++.
#import <AppKit/AppKit.h>

#include "telemetry/platform/macos_monitor.h"
#include "telemetry/text_util.h"

namespace quorvin::telemetry {

namespace {

// An absent string, an absent UTF-8 view or bytes that are not valid UTF-8
// all give no text.
std::optional<std::string> nsstring_to_string(NSString* value) {
  if (value == nil) return std::nullopt;
  const char* utf8 = [value UTF8String];
  if (utf8 == nullptr) return std::nullopt;
  std::string text(utf8);
  if (lossy_utf8(text) != text) return std::nullopt;
  return text;
}

class NSWorkspaceQuery final : public WorkspaceQuery {
 public:
  tl::expected<WorkspaceApp, std::string> frontmost_application() override {
    @autoreleasepool {
      NSWorkspace* workspace = [NSWorkspace sharedWorkspace];
      if (workspace == nil) return tl::unexpected<std::string>("Failed to get NSWorkspace");
      NSRunningApplication* app = [workspace frontmostApplication];
      if (app == nil) return tl::unexpected<std::string>("Failed to get frontmost application");
      return WorkspaceApp{nsstring_to_string([app localizedName]), nsstring_to_string([app bundleIdentifier])};
    }
  }
};

}  // namespace

std::shared_ptr<WorkspaceQuery> create_workspace_query() { return std::make_shared<NSWorkspaceQuery>(); }

}  // namespace quorvin::telemetry
