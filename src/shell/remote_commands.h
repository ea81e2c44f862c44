#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bridge/result.h"
#include "main/remote_command.h"
#include "shell/status_hub.h"

namespace quorvin::shell {

// Who asked: where the answer's lines go. A caller on the command socket, or
// the program's own command line when it was started by one.
struct Caller {
  std::function<void(const std::string&)> out;
  std::function<void(const std::string&)> err;
  // The exit status; nothing is sent after it.
  std::function<void(int)> finish;
  // Registers what to do when the caller goes away (a follower's Ctrl+C).
  std::function<void(std::function<void()>)> on_closed;
};

// What the commands do to the program; main.cpp wires them to the desktop
// services and the core.
struct RemoteActions {
  std::function<void(const std::optional<std::string>& startup_id)> show;
  // Opens the session setup filled in with `prefill` ({"mode", "minutes",
  // "intention"}, each optional).
  std::function<void(const Json& prefill, const std::optional<std::string>& startup_id)> start;
  std::function<Status(const std::string& text)> park;
  std::function<void(const std::optional<std::string>& startup_id)> capture;
};

// Answers `quorvin status | show | start | park | --capture`. Commands that
// need the page (start, --capture) wait for its first report.
class RemoteCommands {
 public:
  RemoteCommands(StatusHub& hub, RemoteActions actions) : hub_(hub), actions_(std::move(actions)) {}

  void handle(const cli::RemoteRequest& request, Caller caller);

 private:
  void follow(bool json, Caller caller);

  StatusHub& hub_;
  RemoteActions actions_;
};

// The text one status command prints: the line, or the JSON object.
std::string status_output(const ProgramStatus& status, bool json);

// Why a session cannot be set up now, or nothing when it can.
std::optional<std::string> cannot_start_because(const ProgramStatus& status);

}  // namespace quorvin::shell
