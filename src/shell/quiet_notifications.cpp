/*
 * Silences the desktop's notification banners for the length of a session and undoes it
 * afterwards. session_changed() and set_enabled() both lead to hold() or release(), and held_ says
 * whether there is anything to undo. hold() writes a record to held_file before it touches the
 * desktop, and restore() deletes that record last, so a record found by the constructor belongs to
 * a run that did not finish. The D-Bus calls block the calling thread until the reply or the
 * timeout.
 */
#include "shell/quiet_notifications.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace quorvin::shell {

namespace {

constexpr const char* kGroup = "Notifications";
constexpr const char* kKey = "SilenceDuringSessions";
constexpr const char* kSchema = "org.gnome.desktop.notifications";
constexpr const char* kBannersKey = "show-banners";
constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
// A notification server answers at once; one that hangs must not hold up the
// start of a session.
constexpr int kCallTimeoutMs = 1500;

// Gives null without a bus, on an error, on a timeout, or when the reply has another type than
// reply_type. A reply that is not null belongs to the caller, who must unref it.
GVariant* call(GDBusConnection* bus, const char* method, GVariant* parameters, const char* reply_type,
               std::string* error_text = nullptr) {
  if (bus == nullptr) return nullptr;
  GError* error = nullptr;
  // Without auto-start the bus does not launch a server merely to be asked; if none is running,
  // the call fails.
  GVariant* reply = g_dbus_connection_call_sync(bus, kServer, kServerPath, kServer, method, parameters,
                                                G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kCallTimeoutMs, nullptr, &error);
  if (error) {
    if (error_text) *error_text = error->message;
    g_error_free(error);
  }
  return reply;
}

// The notification server's name ("gnome-shell", "Plasma", ...); empty when none answers.
std::string server_name(GDBusConnection* bus) {
  GVariant* reply = call(bus, "GetServerInformation", nullptr, "(ssss)");
  if (reply == nullptr) return "";
  const gchar* name = nullptr;
  // "&s" borrows the text from the reply, so it must be copied before the unref below.
  g_variant_get(reply, "(&s&s&s&s)", &name, nullptr, nullptr, nullptr);
  std::string text = name != nullptr ? name : "";
  g_variant_unref(reply);
  return text;
}

// No reply counts as not offering them.
bool offers_inhibitions(GDBusConnection* bus) {
  GVariant* reply = call(bus, "GetCapabilities", nullptr, "(as)");
  if (reply == nullptr) return false;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(as)", &iter);
  bool found = false;
  const gchar* capability = nullptr;
  while (g_variant_iter_next(iter, "&s", &capability)) found = found || std::string(capability) == "inhibitions";
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return found;
}

// The GNOME key, when its schema is installed.
GSettings* banner_settings() {
  // g_settings_new() aborts the whole program when the schema is not installed, and reading an
  // unknown key does too, so both are looked up first. The caller owns the returned object.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) return nullptr;
  bool has_key = g_settings_schema_has_key(schema, kBannersKey);
  g_settings_schema_unref(schema);
  return has_key ? g_settings_new(kSchema) : nullptr;
}

// Written in full or not at all, and on the disk before it is relied upon.
bool write_durably(const std::filesystem::path& path, const std::string& text) {
  // A directory that cannot be made shows up as a failed open() below.
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  // The temporary file sits beside the target, so rename() stays within one file system and swaps
  // the file in one step: a reader finds the old text or the new, never a part.
  auto temporary = path;
  temporary += ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure. The fsync must come before the rename, or a power cut could
  // leave the new name on a file whose contents never reached the disk.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  // Syncing the directory makes the rename itself last through a power cut. The new file is
  // already in place by now, so a failure here does not change the result.
  int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

// A file that is missing or does not parse, a missing key and a value that is not a boolean all
// read as false.
bool silence_during_sessions(const std::filesystem::path& settings_file) {
  GKeyFile* file = g_key_file_new();
  bool enabled = false;
  if (g_key_file_load_from_file(file, settings_file.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr)) {
    GError* error = nullptr;
    gboolean value = g_key_file_get_boolean(file, kGroup, kKey, &error);
    if (error == nullptr) enabled = value;
    else g_error_free(error);
  }
  g_key_file_free(file);
  return enabled;
}

Status set_silence_during_sessions(const std::filesystem::path& settings_file, bool enabled) {
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  // The flags keep comments and translated entries, which would otherwise be lost when the whole
  // file is written back below.
  if (!g_key_file_load_from_file(file, settings_file.c_str(),
                                 static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                 &error)) {
    // A missing file is no failure: the key file stays empty and is written with this one group.
    bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    std::string message = error->message;
    g_error_free(error);
    error = nullptr;
    // A file that is there but does not parse is the user's; it is not overwritten.
    if (!missing) {
      g_key_file_free(file);
      return fail(settings_file.string() + ": " + message);
    }
  }
  g_key_file_set_boolean(file, kGroup, kKey, enabled);
  gsize length = 0;
  gchar* text = g_key_file_to_data(file, &length, nullptr);
  g_key_file_free(file);
  std::string data(text, length);
  g_free(text);
  if (!write_durably(settings_file, data)) return fail("cannot write " + settings_file.string());
  return {};
}

QuietNotifications::QuietNotifications(Options options) : options_(std::move(options)) {
  enabled_ = silence_during_sessions(options_.settings_file);
  // This must come before any hold(). After a crash show-banners is still false, and a new hold()
  // would record that false as the user's own choice and overwrite the true one.
  if (auto left = read_held()) {
    std::cout << "[Shell] Notifications: restoring what a session that did not end held" << std::endl;
    restore(*left, /*this_run=*/false);
  }
}

QuietNotifications::~QuietNotifications() { release(); }

// The file is written first, so if that fails both the setting in memory and the banners stay as
// they were.
Status QuietNotifications::set_enabled(bool enabled) {
  if (auto saved = set_silence_during_sessions(options_.settings_file, enabled); !saved) return saved;
  enabled_ = enabled;
  std::cout << "[Shell] Silence notifications during sessions " << (enabled ? "on" : "off") << std::endl;
  if (enabled_ && in_session_) hold();
  if (!enabled_) release();
  return {};
}

// Repeated values are dropped, so going from running to paused changes nothing. The flag is kept
// even while the setting is off, which lets set_enabled() hold banners in the middle of a session.
void QuietNotifications::session_changed(bool in_session) {
  if (in_session == in_session_) return;
  in_session_ = in_session;
  if (in_session_ && enabled_) hold();
  if (!in_session_) release();
}

// Tries the GNOME key first and falls through to Inhibit() when that key is not installed. On each
// early return after the first, held_ stays empty and release() has nothing to do.
void QuietNotifications::hold() {
  if (held_) return;
  // Without a bus the name comes back empty, so the function ends here.
  const std::string server = server_name(options_.bus);
  if (server.empty()) {
    std::cerr << "[Shell] Notifications: no notification server answers; nothing to silence" << std::endl;
    return;
  }
  if (server == "gnome-shell") {
    if (GSettings* settings = banner_settings()) {
      Held held;
      held.method = "show-banners";
      held.show_banners = g_settings_get_boolean(settings, kBannersKey);
      // The boolean above is the value in effect, wherever it comes from. A null user value means
      // it is only the default, and writing it back later would pin it as the user's choice.
      GVariant* user = g_settings_get_user_value(settings, kBannersKey);
      held.user_value = user != nullptr;
      if (user) g_variant_unref(user);
      // Remembered before it is changed: a crash from here on is undone at the next start.
      if (!write_held(held)) {
        std::cerr << "[Shell] Notifications: cannot remember the banner setting; leaving it alone" << std::endl;
        g_object_unref(settings);
        return;
      }
      g_settings_set_boolean(settings, kBannersKey, FALSE);
      // GSettings writes are asynchronous; the sync waits for the pending ones to complete.
      g_settings_sync();
      g_object_unref(settings);
      held_ = held;
      std::cout << "[Shell] Notifications: banners held for the session (GNOME)" << std::endl;
      return;
    }
  }
  if (!offers_inhibitions(options_.bus)) {
    std::cerr << "[Shell] Notifications: the notification server (" << server
              << ") offers no way to hold banners; nothing to silence" << std::endl;
    return;
  }
  Held held;
  held.method = "inhibit";
  // Recorded with cookie 0, as the server has not given one yet. If the program dies between here
  // and the reply, the next start only deletes the record.
  if (!write_held(held)) {
    std::cerr << "[Shell] Notifications: cannot remember the inhibition; leaving notifications alone" << std::endl;
    return;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  std::string error;
  GVariant* reply = call(options_.bus, "Inhibit",
                         g_variant_new("(ssa{sv})", "app.quorvin.desktop", "Focus session", &hints), "(u)", &error);
  if (reply == nullptr) {
    std::cerr << "[Shell] Notifications: the server refused to hold banners: " << error << std::endl;
    std::error_code ignored;
    std::filesystem::remove(options_.held_file, ignored);
    return;
  }
  g_variant_get(reply, "(u)", &held.cookie);
  g_variant_unref(reply);
  // Adds the cookie to the record. The result is not needed: release() takes the cookie from
  // held_, and a later start does not use the number.
  write_held(held);
  held_ = held;
  std::cout << "[Shell] Notifications: banners held for the session (" << server << ")" << std::endl;
}

void QuietNotifications::release() {
  if (!held_) return;
  // Copied because restore() takes a reference, which would dangle once held_ is reset.
  Held held = *held_;
  held_.reset();
  restore(held, /*this_run=*/true);
}

// The GNOME key outlives the program, so it is put back in either case; this_run matters only for
// an inhibition.
void QuietNotifications::restore(const Held& held, bool this_run) {
  if (held.method == "show-banners") {
    if (GSettings* settings = banner_settings()) {
      if (held.user_value) g_settings_set_boolean(settings, kBannersKey, held.show_banners);
      else g_settings_reset(settings, kBannersKey);
      g_settings_sync();
      g_object_unref(settings);
      std::cout << "[Shell] Notifications: banners back as they were" << std::endl;
    }
  } else if (held.method == "inhibit" && this_run && held.cookie != 0) {
    // Only a cookie of this run: one left by a killed program died with its
    // connection (the server drops it then), and its number may since be
    // another program's.
    std::string error;
    GVariant* reply = call(options_.bus, "UnInhibit", g_variant_new("(u)", held.cookie), "()", &error);
    if (reply) g_variant_unref(reply);
    else std::cerr << "[Shell] Notifications: releasing the inhibition failed: " << error << std::endl;
    std::cout << "[Shell] Notifications: banners back as they were" << std::endl;
  }
  std::error_code ignored;
  // Deleted last, so a crash before this point leaves the record and the next start restores
  // again; setting the same value twice does no harm.
  std::filesystem::remove(options_.held_file, ignored);
}

std::optional<QuietNotifications::Held> QuietNotifications::read_held() const {
  std::ifstream in(options_.held_file);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // With false as the third argument a syntax error gives a discarded value instead of an
  // exception, and the object test below turns it away.
  Json json = Json::parse(text.str(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  Held held;
  held.method = json.value("method", "");
  if (held.method != "show-banners" && held.method != "inhibit") return std::nullopt;
  held.show_banners = json.value("showBanners", true);
  held.user_value = json.value("userValue", false);
  held.cookie = json.value("cookie", 0u);
  return held;
}

// read_held() looks these keys up by name, so the two must change together. On false hold() gives
// up before changing the desktop.
bool QuietNotifications::write_held(const Held& held) const {
  Json json = {{"version", 1},
               {"method", held.method},
               {"showBanners", held.show_banners},
               {"userValue", held.user_value},
               {"cookie", held.cookie}};
  return write_durably(options_.held_file, json.dump() + "\n");
}

}  // namespace quorvin::shell
