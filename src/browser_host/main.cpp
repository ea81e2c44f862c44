// quorvin-browser-host: the native-messaging host the browser companion talks
// to. The browser starts it (one per extension instance) with the extension's
// origin or id as arguments, which it does not need; it relays between the
// browser on stdin/stdout and the running Quorvin on the user's socket.
//
// `quorvin-browser-host --install-manifests` (what `cmake --install` runs)
// writes the browsers' manifests for the user running it, pointing at itself.
// A terminal has nothing to relay: started from one (stdin a terminal) or
// with --help, it prints its usage.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "browser_host/host_session.h"
#include "telemetry/companion/companion_install.h"
#include "telemetry/companion/companion_socket.h"

namespace {

std::string executable_name(pid_t pid) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : target.filename().string();
}

constexpr const char* kUsage =
    "Usage: quorvin-browser-host --install-manifests [--user-data-dir DIR]...\n"
    "       quorvin-browser-host --help\n"
    "\n"
    "The native-messaging host of the Quorvin Companion browser extension. The browser starts it\n"
    "itself and talks to it on standard input and output; it relays the extension's reports to the\n"
    "running Quorvin over $XDG_RUNTIME_DIR/quorvin/browser.sock.\n"
    "\n"
    "  --install-manifests   write the host's manifest for Chromium, Google Chrome, Brave,\n"
    "                        Microsoft Edge and Firefox for this user, pointing at this program\n"
    "  --user-data-dir DIR   also into DIR, for a Chromium-family browser started with its own\n"
    "                        --user-data-dir DIR (repeatable)\n"
    "  --help                show this text\n";

}  // namespace

int main(int argc, char** argv) {
  // A program that goes away mid-write must not end the host.
  ::signal(SIGPIPE, SIG_IGN);
  using namespace quorvin;

  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (!args.empty() && args.front() == "--install-manifests") {
    std::string problem;
    auto dirs = telemetry::companion::parse_user_data_dirs({args.begin() + 1, args.end()}, problem);
    if (!dirs) {
      std::cerr << "quorvin-browser-host: " << problem << "\n\n" << kUsage;
      return 2;
    }
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
      std::cerr << "Cannot find this program's own path: " << error.message() << std::endl;
      return 1;
    }
    return telemetry::companion::install_browser_companion(self, std::cout, std::cerr, self, *dirs);
  }
  // Browsers start the host with their extension's origin (Chromium) or the
  // manifest path and extension id (Firefox); from a terminal there is no
  // browser on the other end.
  if (::isatty(STDIN_FILENO) == 1) {
    std::cerr << kUsage;
    return 2;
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
