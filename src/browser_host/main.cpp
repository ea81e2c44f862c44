// quorvin-browser-host: the native-messaging host the browser companion talks
// to. The browser starts it (one per extension instance) with the extension's
// origin or id as arguments, which it does not need; it relays between the
// browser on stdin/stdout and the running Quorvin on the user's socket.
//
// `quorvin-browser-host --install-manifests` (what `cmake --install` runs)
// writes the browsers' manifests for the user running it, pointing at itself.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "browser_host/host_session.h"
#include "telemetry/companion/companion_install.h"
#include "telemetry/companion/companion_socket.h"

namespace {

std::string executable_name(pid_t pid) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : target.filename().string();
}

}  // namespace

int main(int argc, char** argv) {
  // A program that goes away mid-write must not end the host.
  ::signal(SIGPIPE, SIG_IGN);
  using namespace quorvin;

  if (argc == 2 && std::string(argv[1]) == "--install-manifests") {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
      std::cerr << "Cannot find this program's own path: " << error.message() << std::endl;
      return 1;
    }
    return telemetry::companion::install_browser_companion(self, std::cout, std::cerr, self);
  }

  browser_host::HostOptions options;
  pid_t browser = ::getppid();
  options.browser_pid = static_cast<std::uint32_t>(browser);
  options.browser_exe = executable_name(browser);
  options.log = &std::cerr;
  auto dir = telemetry::companion::companion_dir();
  if (dir) {
    options.socket_path = telemetry::companion::companion_socket_path(*dir);
  } else {
    std::cerr << "quorvin-browser-host: " << dir.error() << "; tabs cannot reach Quorvin" << std::endl;
  }
  return browser_host::run_host(options);
}
