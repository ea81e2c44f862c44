#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "bridge/result.h"
#include "main/command_line.h"

namespace quorvin::cli {

// The running program answers `quorvin status`, `show`, `start`, `park` and
// `--capture` on a local socket beside its data-directory lock, so the route
// is the same with or without a session bus. Only the user who runs the
// program can reach it: the socket is the user's own file (0600) and each
// side checks the other's uid.
//
// One JSON object per line in both directions. The caller sends one request:
//   {"version": 1, "command": "status" | "show" | "start" | "park" | "capture",
//    "json": bool, "follow": bool,                         (status)
//    "mode": text, "minutes": number, "intention": text,   (start, each optional)
//    "text": text,                                         (park)
//    "startupId": text}                                    (the launcher's activation token)
// and the program answers lines
//   {"out": text}   a line for the caller's standard output,
//   {"err": text}   a line for its standard error,
//   {"exit": n}     the caller's exit status; the program closes after it.
// A follower's connection stays open, one "out" line per change.
inline constexpr const char* kCommandSocketFile = "quorvin.sock";
inline constexpr int kRemoteProtocolVersion = 1;

std::filesystem::path command_socket_path(const std::filesystem::path& data_dir);

Json remote_request(const Command& command, const std::optional<std::string>& startup_id);

// What the program reads back from a request; a message when it does not fit.
struct RemoteRequest {
  Command command;
  std::optional<std::string> startup_id;
};
tl::expected<RemoteRequest, std::string> parse_remote_request(const Json& request);

enum class RemoteOutcome {
  // The program answered and closed; `exit_status` holds its status.
  Answered,
  // Nothing listens on the socket: no program runs for this data directory.
  NoProgram,
  // The program went away before it answered in full (it quit under a follower).
  Lost,
};

struct RemoteResult {
  RemoteOutcome outcome = RemoteOutcome::NoProgram;
  int exit_status = 1;
  // Why the socket could not be used, when it was there but refused us.
  std::string error;
};

// Sends `request` and relays the answer's lines to `out` and `err` as they come
// (flushed, for a status bar reading a pipe).
RemoteResult send_remote_request(const std::filesystem::path& socket, const Json& request, std::ostream& out,
                                 std::ostream& err);

// Runs a command that the running program answers, from the caller's side.
// Answers the exit status, or nothing when no program runs and this one is
// to start and answer it itself. `status` never starts one: it says that
// none runs; with --follow it keeps saying so until one starts, checking
// every `retry` (a status bar keeps its module), and follows that one.
std::optional<int> run_remote_command(const Command& command, const std::filesystem::path& data_dir,
                                      const std::optional<std::string>& startup_id, std::ostream& out,
                                      std::ostream& err,
                                      std::chrono::milliseconds retry = std::chrono::milliseconds(2000));

// The launcher's activation token for the window to take the focus with:
// XDG_ACTIVATION_TOKEN (Wayland) or DESKTOP_STARTUP_ID (X11).
std::optional<std::string> launcher_startup_id();

}  // namespace quorvin::cli
