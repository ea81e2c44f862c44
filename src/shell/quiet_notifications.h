#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <string>

#include "bridge/result.h"

namespace quorvin::shell {

// "Silence notifications during sessions": while a session runs the desktop
// is asked to hold its notification banners, and afterwards it gets exactly
// the state it had back.
//
//  - GNOME (the notification server is gnome-shell): the GSettings key
//    org.gnome.desktop.notifications show-banners is turned off; its
//    previous value (or that it had none of the user's own) is restored.
//  - Any server that offers "inhibitions" among its capabilities (KDE
//    Plasma's, and others): Inhibit(), released with UnInhibit(). The server
//    also drops it when this program's bus connection goes.
//  - Otherwise nothing can be asked, and a line says so.
//
// The previous state is written to a file in the data directory before
// anything is changed, so a program that was killed mid-session restores it
// at its next start. The setting itself lives in shell.ini:
//
//   [Notifications]
//   SilenceDuringSessions=true
//
// Main thread only.
class QuietNotifications {
 public:
  struct Options {
    // shell.ini (see shell_settings_path); the setting is read and written there.
    std::filesystem::path settings_file;
    // Where the state to restore is remembered while banners are held.
    std::filesystem::path held_file;
    // The session bus; null without one (then only GSettings could be used,
    // and no server can be asked which one to use, so nothing is done).
    GDBusConnection* bus = nullptr;
  };

  // Restores a state a killed program left held.
  explicit QuietNotifications(Options options);
  // Releases what a running session holds (the program quits).
  ~QuietNotifications();
  QuietNotifications(const QuietNotifications&) = delete;
  QuietNotifications& operator=(const QuietNotifications&) = delete;

  bool enabled() const { return enabled_; }
  // Turns the setting on or off; during a session it takes effect at once.
  Status set_enabled(bool enabled);

  // A session started (running or paused) or ended.
  void session_changed(bool in_session);

  bool holding() const { return held_.has_value(); }

 private:
  struct Held {
    std::string method;  // "show-banners" or "inhibit"
    // show-banners: the value before, and whether it was the user's own
    // (else the key is reset to its default rather than set).
    bool show_banners = true;
    bool user_value = false;
    guint32 cookie = 0;
  };

  void hold();
  void release();
  std::optional<Held> read_held() const;
  bool write_held(const Held& held) const;
  void restore(const Held& held, bool this_run);

  Options options_;
  bool enabled_ = false;
  bool in_session_ = false;
  std::optional<Held> held_;
};

// Reads SilenceDuringSessions from shell.ini; false when absent.
bool silence_during_sessions(const std::filesystem::path& settings_file);
// Writes it, keeping the file's other groups and keys.
Status set_silence_during_sessions(const std::filesystem::path& settings_file, bool enabled);

}  // namespace quorvin::shell
