#pragma once

#include <glib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorvin::shell {

// The global key that parks a thought from any application.
inline constexpr const char* kDefaultCaptureKey = "<Ctrl><Alt>p";

// Where the user may change it: a small key file in the program's config
// folder, <config home>/app.quorvin.desktop/shell.ini:
//
//   [Capture]
//   Key=<Super>space      (any GTK accelerator; "none" or empty turns it off)
std::filesystem::path shell_settings_path(const std::filesystem::path& config_home);

// The accelerator to bind: the configured one when it parses, the default
// when the file or key is absent, none when the user turned it off. `warning`
// receives a line to log when the configured value is unusable.
std::optional<std::string> configured_capture_key(const std::filesystem::path& settings_file, std::string* warning);

// The accelerator as people read it ("Ctrl+Alt+P"); empty when it does not parse.
std::string accelerator_label(const std::string& accelerator);

// Binds the key on the X display (libkeybinder). The handler runs on the main
// thread with the key event's timestamp, which lets the window take the
// focus the window manager would otherwise refuse to hand to a program that
// is not in front.
class CaptureKey {
 public:
  using Handler = std::function<void(guint32 event_time)>;

  CaptureKey(std::string accelerator, Handler handler);
  ~CaptureKey();
  CaptureKey(const CaptureKey&) = delete;
  CaptureKey& operator=(const CaptureKey&) = delete;

  // False when the key is taken by another program or global keys cannot be
  // bound here (no X11, or built without libkeybinder).
  bool bound() const { return bound_; }
  const std::string& accelerator() const { return accelerator_; }

 private:
  static void on_key(const char* keystring, void* self);

  std::string accelerator_;
  Handler handler_;
  bool bound_ = false;
};

}  // namespace quorvin::shell
