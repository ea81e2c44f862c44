#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "bridge/result.h"
#include "shell/status_hub.h"

namespace quorvin::shell {

inline constexpr const char* kDesktopInterface = "app.quorvin.desktop";
inline constexpr const char* kDesktopObjectPath = "/app/quorvin/desktop";

// The program's status for panel widgets and scripts, on the session bus
// under the application's own name (app.quorvin.desktop, object
// /app/quorvin/desktop, interface app.quorvin.desktop):
//   properties (read-only)  Version u, State s, Mode s, ElapsedSeconds u,
//                           PlannedSeconds u, Bandwidth u, Streak u,
//                           Calibrated b, Intervention s, Line s
//                           (Mode and Intervention "" when there is none;
//                           Line is what `quorvin status` prints);
//   PropertiesChanged       at most once a second, with what changed;
//   methods                 Show(), Park(s text).
// A session bus admits only the user who runs it; the methods check the
// caller's uid all the same, as Park writes into the store.
class DesktopBusInterface {
 public:
  struct Actions {
    std::function<void()> show;
    std::function<Status(const std::string& text)> park;
  };

  // Registers on `connection` (the application's own); nothing when it cannot.
  static std::unique_ptr<DesktopBusInterface> export_on(GDBusConnection* connection, StatusHub& hub,
                                                        Actions actions);
  ~DesktopBusInterface();
  DesktopBusInterface(const DesktopBusInterface&) = delete;
  DesktopBusInterface& operator=(const DesktopBusInterface&) = delete;

 private:
  DesktopBusInterface(GDBusConnection* connection, StatusHub& hub, Actions actions);
  static void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                               GError** error, gpointer self);
  void announce(const ProgramStatus& status);

  GDBusConnection* connection_;
  StatusHub& hub_;
  Actions actions_;
  guint registration_ = 0;
  int subscription_ = 0;
  // What the last PropertiesChanged said, to send only what changed.
  ProgramStatus announced_;
};

// The property's value for `status` (exposed for tests of the mapping).
GVariant* desktop_property(const ProgramStatus& status, const std::string& name);

}  // namespace quorvin::shell
