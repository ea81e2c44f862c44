#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace quorvin::browser_host {

// What one run of the native host needs to know.
struct HostOptions {
  int browser_in = 0;   // the browser writes messages here (stdin)
  int browser_out = 1;  // and reads the answers here (stdout)
  // The program's socket; none when the session has no runtime directory,
  // and the host then only answers the browser.
  std::optional<std::filesystem::path> socket_path;
  // The browser that started the host (its parent) and its executable's name.
  std::uint32_t browser_pid = 0;
  std::string browser_exe;
  // How often to look for the program again while it is not running.
  std::chrono::milliseconds retry_interval{1000};
  std::ostream* log = nullptr;  // the browser shows the host's stderr in its log
};

// Relays between the browser and the program until the browser closes its
// end: each report goes to the program with the browser's identity, each
// "close-tab" request comes back to the browser. The program not running is
// not an error: the latest report is kept and sent as soon as it is back.
// Answers the host's exit status: 0 at the browser's end of stream, 1 when
// the browser's stream breaks mid-message or cannot be read.
int run_host(const HostOptions& options);

}  // namespace quorvin::browser_host
