/*
 * Checks that listing the session bus names starts no bus when there is none, and that a listed
 * name is enough to steer the backend choice. Each test first changes the environment through a
 * guard that puts it back at scope end. The second test owns KWin's name on a private bus, lists
 * the names and passes them to choose_backend.
 */
#include "telemetry/platform/session_bus_names.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "../../shell/private_bus.h"
#include "telemetry/platform/backend_choice.h"

namespace quorvin::telemetry {
namespace {

// Sets or clears a variable for the test's length.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, because setenv or unsetenv may invalidate the
    // pointer from getenv.
    if (const char* was = std::getenv(name)) was_ = was;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (was_) {
      ::setenv(name_, was_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> was_;
};

TEST(SessionBusNames, WithoutABusThereAreNoNamesAndNoBusIsLaunched) {
  const char* base = std::getenv("TMPDIR");
  // The process id keeps test programs running at the same time out of each other's directory.
  const auto runtime = std::filesystem::path(base ? base : "/tmp") / ("no-bus-" + std::to_string(::getpid()));
  std::filesystem::create_directories(runtime);
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.string());
  EXPECT_TRUE(session_bus_names().empty());
  // Nothing appeared where a launched bus would put its socket.
  EXPECT_TRUE(std::filesystem::is_empty(runtime));
  std::filesystem::remove_all(runtime);
}

TEST(SessionBusNames, ListsTheBusNamesTheChoiceReads) {
  // Declared before the bus, so it is destroyed after it and restores the caller's address last.
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  shell::PrivateBus bus;
  ASSERT_TRUE(bus.ready());
  // A stand-in for KWin: only its name on the bus matters to the choice.
  GError* error = nullptr;
  GDBusConnection* kwin = g_dbus_connection_new_for_address_sync(
      std::getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(kwin, nullptr) << error->message;
  GVariant* owned = g_dbus_connection_call_sync(kwin, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", kKWinBusName, 4u), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  ASSERT_NE(owned, nullptr) << error->message;
  g_variant_unref(owned);

  // The names are read while the kwin connection is open, since a bus releases a name when its
  // owner disconnects.
  const std::set<std::string> names = session_bus_names();
  EXPECT_EQ(names.count("org.freedesktop.DBus"), 1u);
  EXPECT_EQ(names.count(kKWinBusName), 1u);
  EXPECT_EQ(names.count(kGnomeShellBusName), 0u);

  SessionOffer offer;
  offer.session_type = "wayland";
  offer.wayland_display = "wayland-0";
  offer.wayland_connected = true;
  // No toplevel protocol is among these globals, so the KWin result can come only from the bus
  // names.
  offer.wayland_globals = {"wl_compositor", "wl_seat"};
  offer.bus_names = names;
  EXPECT_EQ(choose_backend(offer).backend, MonitorBackend::kwin);

  g_dbus_connection_close_sync(kwin, nullptr, nullptr);
  g_object_unref(kwin);
}

}  // namespace
}  // namespace quorvin::telemetry
