#pragma once

// A session bus of a test's own: a dbus-daemon listening in a folder under
// $TMPDIR (which the test's user can write, root or not), with no service of
// this machine's to start, so a name is there only because the test itself
// serves it. DBUS_SESSION_BUS_ADDRESS points at it while it lives.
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
  PrivateBus() {
    const char* base = std::getenv("TMPDIR");
    dir_ = std::filesystem::path(base ? base : "/tmp") / ("test-bus-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "bus.conf") << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                        "<busconfig><type>session</type><listen>unix:dir="
                                     << dir_.string()
                                     << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                        "<allow own=\"*\"/></policy></busconfig>\n";
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>(config.c_str()),
                     const_cast<gchar*>("--nofork"), const_cast<gchar*>("--print-address=1"), nullptr};
    gint out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid_, nullptr, &out,
                                  nullptr, &error)) {
      ADD_FAILURE() << "cannot start dbus-daemon: " << error->message;
      g_error_free(error);
      return;
    }
    std::string line;
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') line += c;
    ::close(out);
    address_ = line;
    if (!address_.empty()) g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  bool ready() const { return !address_.empty(); }

 private:
  std::filesystem::path dir_;
  GPid pid_ = 0;
  std::string address_;
};

}  // namespace quorvin::shell
