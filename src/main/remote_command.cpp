#include "main/remote_command.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <cstring>

namespace quorvin::cli {

namespace {

const char* command_name(Action action) {
  switch (action) {
    case Action::Status:
      return "status";
    case Action::Show:
      return "show";
    case Action::Start:
      return "start";
    case Action::Park:
      return "park";
    case Action::Capture:
      return "capture";
    default:
      return "";
  }
}

std::optional<std::string> text_at(const Json& request, const char* key) {
  auto it = request.find(key);
  if (it == request.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool flag_at(const Json& request, const char* key) {
  auto it = request.find(key);
  return it != request.end() && it->is_boolean() && it->get<bool>();
}

// Writes all of `data`; false when the peer is gone.
bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::filesystem::path command_socket_path(const std::filesystem::path& data_dir) {
  return data_dir / kCommandSocketFile;
}

Json remote_request(const Command& command, const std::optional<std::string>& startup_id) {
  Json request = Json::object();
  request["version"] = kRemoteProtocolVersion;
  request["command"] = command_name(command.action);
  switch (command.action) {
    case Action::Status:
      request["json"] = command.json;
      request["follow"] = command.follow;
      break;
    case Action::Start:
      if (command.mode) request["mode"] = *command.mode;
      if (command.minutes) request["minutes"] = *command.minutes;
      if (command.intention) request["intention"] = *command.intention;
      break;
    case Action::Park:
      request["text"] = command.text;
      break;
    default:
      break;
  }
  if (startup_id && !startup_id->empty()) request["startupId"] = *startup_id;
  return request;
}

tl::expected<RemoteRequest, std::string> parse_remote_request(const Json& request) {
  if (!request.is_object()) return fail("expected an object");
  auto name = text_at(request, "command").value_or("");
  // The program's own checks, repeated: the socket is its input too.
  std::vector<std::string> args;
  if (name == "capture") {
    args = {"--capture"};
  } else if (name == "status" || name == "show" || name == "start" || name == "park") {
    args = {name};
  } else {
    return fail("unknown command \"" + name + "\"");
  }
  if (name == "status") {
    if (flag_at(request, "json")) args.push_back("--json");
    if (flag_at(request, "follow")) args.push_back("--follow");
  } else if (name == "start") {
    if (auto mode = text_at(request, "mode")) args.insert(args.end(), {"--mode", *mode});
    if (auto it = request.find("minutes"); it != request.end() && it->is_number_integer()) {
      args.insert(args.end(), {"--minutes", std::to_string(it->get<long long>())});
    } else if (it != request.end()) {
      return fail("start: \"minutes\" must be a whole number");
    }
    if (auto intention = text_at(request, "intention")) args.insert(args.end(), {"--intention", *intention});
  } else if (name == "park") {
    args.push_back(text_at(request, "text").value_or(""));
  }
  auto command = parse_command_line(args);
  if (!command) return fail(command.error().message);
  RemoteRequest parsed{*command, text_at(request, "startupId")};
  return parsed;
}

RemoteResult send_remote_request(const std::filesystem::path& socket_path, const Json& request, std::ostream& out,
                                 std::ostream& err) {
  RemoteResult result;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  if (path.size() >= sizeof address.sun_path) {
    result.error = "the socket's path is too long: " + path;
    return result;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    result.error = std::strerror(errno);
    return result;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int code = errno;
    ::close(fd);
    // ENOENT: never started here; ECONNREFUSED: a socket left by a program
    // that was killed. Either way nothing answers.
    if (code != ENOENT && code != ECONNREFUSED) result.error = std::strerror(code);
    return result;
  }
  // Only this user's own program is believed.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
    ::close(fd);
    result.error = "the program on " + path + " belongs to another user";
    return result;
  }

  if (!write_all(fd, request.dump() + "\n")) {
    ::close(fd);
    result.outcome = RemoteOutcome::Lost;
    return result;
  }
  result.outcome = RemoteOutcome::Lost;
  std::string buffer;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      Json message = Json::parse(line, nullptr, false);
      if (!message.is_object()) continue;
      if (auto text = text_at(message, "out")) out << *text << std::endl;
      if (auto text = text_at(message, "err")) err << *text << std::endl;
      if (auto it = message.find("exit"); it != message.end() && it->is_number_integer()) {
        result.outcome = RemoteOutcome::Answered;
        result.exit_status = it->get<int>();
        ::close(fd);
        return result;
      }
    }
  }
  ::close(fd);
  return result;
}

std::optional<int> run_remote_command(const Command& command, const std::filesystem::path& data_dir,
                                      const std::optional<std::string>& startup_id, std::ostream& out,
                                      std::ostream& err, std::chrono::milliseconds retry) {
  const auto socket = command_socket_path(data_dir);
  const Json request = remote_request(command, startup_id);
  const bool follow = command.action == Action::Status && command.follow;
  // What "not running" prints, in the form asked for.
  const std::string not_running =
      // The status object of shell/program_status.h, version 1, for no program.
      command.json ? Json{{"version", 1}, {"state", "not-running"}, {"mode", nullptr},
                          {"elapsedSeconds", 0}, {"plannedSeconds", 0}, {"bandwidth", 0}, {"streak", 0},
                          {"calibrated", false}, {"intervention", nullptr}}
                         .dump()
                   : "Quorvin is not running";
  bool said_not_running = false;
  for (;;) {
    auto result = send_remote_request(socket, request, out, err);
    if (result.outcome == RemoteOutcome::Answered) return result.exit_status;
    if (!result.error.empty()) {
      err << "quorvin: cannot reach the running program: " << result.error << std::endl;
      return 1;
    }
    if (command.action != Action::Status) {
      // It went away while answering: nothing more to do.
      if (result.outcome == RemoteOutcome::Lost) return 1;
      return std::nullopt;
    }
    if (!follow) {
      out << not_running << std::endl;
      return 0;
    }
    if (!said_not_running || result.outcome == RemoteOutcome::Lost) out << not_running << std::endl;
    said_not_running = true;
    std::this_thread::sleep_for(retry);
  }
}

std::optional<std::string> launcher_startup_id() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

}  // namespace quorvin::cli
