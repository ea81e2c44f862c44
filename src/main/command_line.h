#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace quorvin::cli {

// What one start of the binary was asked to do. Everything but Run and the
// local options is answered by the running program (started when needed).
enum class Action {
  Run,                      // no arguments: start (or show) the program
  Help,                     // --help, -h
  InstallBrowserCompanion,  // --install-browser-companion [--user-data-dir DIR]...
  InstallGnomeExtension,    // --install-gnome-extension
  Status,                   // status [--json] [--follow]
  Show,                     // show
  Start,                    // start [--mode M] [--minutes N] [--intention TEXT]
  Park,                     // park TEXT
  Capture,                  // --capture
};

struct Command {
  Action action = Action::Run;
  // status
  bool json = false;
  bool follow = false;
  // start: what the setup wizard is filled in with; the user still confirms.
  std::optional<std::string> mode;
  std::optional<int> minutes;
  std::optional<std::string> intention;
  // park: the thought, trimmed.
  std::string text;
  // The arguments after an option that reads its own (the browser
  // companion's --user-data-dir list).
  std::vector<std::string> rest;
};

// A command line that does not parse: the message to print (without the
// usage text) and the exit status, always 2.
struct UsageError {
  std::string message;
  int exit_status = 2;
};

inline constexpr int kUsageExitStatus = 2;

// The session lengths the setup wizard offers.
inline constexpr int kMinMinutes = 5;
inline constexpr int kMaxMinutes = 90;
inline constexpr int kMinutesStep = 5;

// argv without the program name.
tl::expected<Command, UsageError> parse_command_line(const std::vector<std::string>& args);

// Whether the running program answers this command (over its command socket).
bool answered_by_running_program(Action action);

// Whether the command may start the program when none runs. "status" only
// reports: a status bar that polls it must not bring back a program the user
// quit.
bool starts_program(Action action);

// The --help text, built from the same table the parser reads.
std::string usage_text();

}  // namespace quorvin::cli
