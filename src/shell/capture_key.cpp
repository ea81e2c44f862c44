#include "shell/capture_key.h"

#include <gtk/gtk.h>

#ifdef QUORVIN_HAVE_KEYBINDER
#include <keybinder.h>
#endif

#include "main/core.h"

namespace quorvin::shell {

std::filesystem::path shell_settings_path(const std::filesystem::path& config_home) {
  return config_home / kApplicationId / "shell.ini";
}

std::optional<std::string> configured_capture_key(const std::filesystem::path& settings_file, std::string* warning) {
  GKeyFile* file = g_key_file_new();
  std::optional<std::string> chosen = std::string(kDefaultCaptureKey);
  GError* error = nullptr;
  if (g_key_file_load_from_file(file, settings_file.c_str(), G_KEY_FILE_NONE, &error)) {
    gchar* value = g_key_file_get_string(file, "Capture", "Key", nullptr);
    if (value != nullptr) {
      std::string key = g_strstrip(value);
      g_free(value);
      if (key.empty() || g_ascii_strcasecmp(key.c_str(), "none") == 0) {
        chosen = std::nullopt;
      } else if (accelerator_label(key).empty()) {
        if (warning != nullptr) {
          *warning = "[Shell] The capture key \"" + key + "\" in " + settings_file.string() +
                     " is not a key combination; using " + accelerator_label(kDefaultCaptureKey);
        }
      } else {
        chosen = key;
      }
    }
  } else if (error != nullptr && !g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT) && warning != nullptr) {
    *warning = "[Shell] Cannot read " + settings_file.string() + ": " + error->message;
  }
  g_clear_error(&error);
  g_key_file_unref(file);
  return chosen;
}

std::string accelerator_label(const std::string& accelerator) {
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
  gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
  if (key == 0) return "";
  gchar* label = gtk_accelerator_get_label(key, mods);
  std::string text = label != nullptr ? label : "";
  g_free(label);
  return text;
}

CaptureKey::CaptureKey(std::string accelerator, Handler handler)
    : accelerator_(std::move(accelerator)), handler_(std::move(handler)) {
#ifdef QUORVIN_HAVE_KEYBINDER
  keybinder_init();
  if (!keybinder_supported()) return;
  bound_ = keybinder_bind(accelerator_.c_str(), &CaptureKey::on_key, this) != FALSE;
#endif
}

CaptureKey::~CaptureKey() {
#ifdef QUORVIN_HAVE_KEYBINDER
  if (bound_) keybinder_unbind(accelerator_.c_str(), &CaptureKey::on_key);
#endif
}

void CaptureKey::on_key(const char*, void* self) {
  auto* key = static_cast<CaptureKey*>(self);
#ifdef QUORVIN_HAVE_KEYBINDER
  guint32 time = keybinder_get_current_event_time();
#else
  guint32 time = GDK_CURRENT_TIME;
#endif
  key->handler_(time);
}

}  // namespace quorvin::shell
