#pragma once

// A bus of a test's own: a dbus-daemon listening in a folder under $TMPDIR
// (which the test's user can write, root or not), with no service of this
// machine's to start, so a name is there only because the test itself serves
// it. A session bus by default (DBUS_SESSION_BUS_ADDRESS points at it while
// it lives), or a system bus (DBUS_SYSTEM_BUS_ADDRESS) for a test that stands
// in for a system service.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace quorvin::shell {

class PrivateBus {
 public:
  enum class Kind { Session, System };

  explicit PrivateBus(Kind kind = Kind::Session) {
    static int count = 0;
    const bool system = kind == Kind::System;
    const char* base = std::getenv("TMPDIR");
    dir_ = std::filesystem::path(base != nullptr && *base != '\0' ? base : "/tmp") /
           ((system ? "test-system-bus-" : "test-bus-") + std::to_string(::getpid()) + "-" + std::to_string(++count));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "bus.conf") << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                        "<busconfig><type>"
                                     << (system ? "system" : "session") << "</type><listen>unix:dir=" << dir_.string()
                                     << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                        "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>(config.c_str()),
                     const_cast<gchar*>("--nofork"), const_cast<gchar*>("--print-address=1"), nullptr};
    gint out = -1;
    GError* error = nullptr;
    // Reaped here (stop()), not by GLib: otherwise it is started through an
    // intermediate process, is no child of this one, and the wait for it
    // returns at once, while it still removes its socket from the folder.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, flags, nullptr, nullptr, &pid_, nullptr, &out, nullptr,
                                  &error)) {
      ADD_FAILURE() << "cannot start dbus-daemon: " << error->message;
      g_error_free(error);
      return;
    }
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') address_ += c;
    ::close(out);
    if (!address_.empty()) {
      g_setenv(system ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
    }
  }
  ~PrivateBus() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Ends the daemon and waits for it: a test may take the bus away mid-way.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  bool ready() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  std::filesystem::path dir_;
  GPid pid_ = 0;
  std::string address_;
};

}  // namespace quorvin::shell
