/*
 * Exercises both ends of a command sent over a Unix stream socket. The socket tests run
 * send_remote_request against a thread that plays the program and answers with one JSON object per
 * line, then check the outcome and what reached the two output streams. The remaining tests need
 * no socket: they feed parse_remote_request with requests built by remote_request or written by
 * hand. In the socket tests the listener must exist before the request is sent, and the thread
 * must be joined before its captured request is read.
 */
#include "main/remote_command.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <thread>

#include "testing/test_support.h"

namespace quorvin::cli {
namespace {

// Returns a descriptor the caller must close; closing it leaves the socket file in place. With
// `listening` false the path is bound but refuses connections.
int listen_on(const std::filesystem::path& path, bool listening = true) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed struct and the size less one keep the path terminated; a longer path would be cut
  // short.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  if (listening) EXPECT_EQ(::listen(fd, 4), 0);
  return fd;
}

// A stand-in program: reads one request line, hands it to `seen`, writes `reply`, closes.
std::thread serve_once(int listener, std::string reply, std::string* seen) {
  // The closure owns the reply, but `seen` is only a pointer, so the caller's string must outlive
  // the thread.
  return std::thread([listener, reply = std::move(reply), seen] {
    // Blocks until a client connects, so a request that never reaches the socket would leave the
    // caller's join hanging.
    int peer = ::accept(listener, nullptr, nullptr);
    std::string line;
    char c;
    while (::read(peer, &c, 1) == 1 && c != '\n') line += c;
    *seen = line;
    (void)!::write(peer, reply.data(), reply.size());
    ::close(peer);
  });
}

TEST(RemoteCommand, RelaysTheProgramsLinesAndItsExitStatus) {
  testing::TempDir dir;
  auto path = command_socket_path(dir.path());
  int listener = listen_on(path);
  std::string seen;
  auto server = serve_once(listener, "{\"out\":\"Idle · bandwidth 80\"}\n{\"err\":\"careful\"}\n{\"exit\":3}\n", &seen);
  std::ostringstream out, err;
  Command status;
  status.action = Action::Status;
  status.json = true;
  // The socket is already listening, so the connection queues even if the thread has not reached
  // accept yet.
  auto result = send_remote_request(path, remote_request(status, std::string("token-1")), out, err);
  // Joining first makes the thread's write to `seen` visible and complete before it is parsed
  // below.
  server.join();
  ::close(listener);
  EXPECT_EQ(result.outcome, RemoteOutcome::Answered);
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(out.str(), "Idle · bandwidth 80\n");
  EXPECT_EQ(err.str(), "careful\n");
  Json request = Json::parse(seen);
  EXPECT_EQ(request["command"], "status");
  EXPECT_EQ(request["json"], true);
  EXPECT_EQ(request["startupId"], "token-1");
}

TEST(RemoteCommand, NoSocketAndALeftOverSocketBothMeanNoProgram) {
  testing::TempDir dir;
  std::ostringstream out, err;
  auto path = command_socket_path(dir.path());
  // Nothing has been bound yet, so the path does not exist.
  EXPECT_EQ(send_remote_request(path, Json::object(), out, err).outcome, RemoteOutcome::NoProgram);
  // A killed program leaves its socket file with nobody listening.
  int stale = listen_on(path, /*listening=*/false);
  auto result = send_remote_request(path, Json::object(), out, err);
  ::close(stale);
  EXPECT_EQ(result.outcome, RemoteOutcome::NoProgram);
  EXPECT_EQ(result.error, "");
}

TEST(RemoteCommand, AProgramThatGoesAwayMidAnswerIsLost) {
  testing::TempDir dir;
  auto path = command_socket_path(dir.path());
  int listener = listen_on(path);
  std::string seen;
  // The reply has no "exit" line, so the connection closes before a status arrives; the line
  // already relayed must still stand in `out`.
  auto server = serve_once(listener, "{\"out\":\"Flow 00:01 / 25:00 · bandwidth 80\"}\n", &seen);
  std::ostringstream out, err;
  auto result = send_remote_request(path, Json::object(), out, err);
  server.join();
  ::close(listener);
  EXPECT_EQ(result.outcome, RemoteOutcome::Lost);
  EXPECT_EQ(out.str(), "Flow 00:01 / 25:00 · bandwidth 80\n");
}

TEST(RemoteCommand, EveryCommandSurvivesTheTripToTheProgram) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"status", "--json", "--follow"},
                                             {"show"},
                                             {"start", "--mode", "Legend", "--minutes", "30", "--intention", "ship"},
                                             {"start"},
                                             {"park", "buy milk"},
                                             {"--capture"}}) {
    auto command = parse_command_line(args);
    ASSERT_TRUE(command);
    // No startup id is given here, and it must come back absent rather than as an empty string.
    auto back = parse_remote_request(remote_request(*command, std::nullopt));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->command.action, command->action);
    EXPECT_EQ(back->command.json, command->json);
    EXPECT_EQ(back->command.follow, command->follow);
    EXPECT_EQ(back->command.mode, command->mode);
    EXPECT_EQ(back->command.minutes, command->minutes);
    EXPECT_EQ(back->command.intention, command->intention);
    EXPECT_EQ(back->command.text, command->text);
    EXPECT_FALSE(back->startup_id);
  }
}

TEST(RemoteCommand, TheProgramChecksWhatArrivesOnItsSocketAsTheCommandLineDoes) {
  // The cases are a non-object, an unknown command, missing and blank text, a refused number of
  // minutes (30 passes above, 7 does not), minutes as a string, and an unknown mode.
  for (const Json& request : {Json::array(), Json{{"command", "rm"}}, Json{{"command", "park"}},
                              Json{{"command", "park"}, {"text", "  "}},
                              Json{{"command", "start"}, {"minutes", 7}},
                              Json{{"command", "start"}, {"minutes", "25"}},
                              Json{{"command", "start"}, {"mode", "Turbo"}}}) {
    EXPECT_FALSE(parse_remote_request(request)) << request.dump();
  }
}

}  // namespace
}  // namespace quorvin::cli
