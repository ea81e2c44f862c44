// Connects to a companion socket as whatever user runs it, says hello like a
// native host, and prints what happened:
//   "connect-failed: <why>"   the socket could not be reached
//   "closed"                  the program hung up without a word
//   "open"                    the connection is still up after 5 s
#include <poll.h>
#include <unistd.h>

#include <iostream>

#include "telemetry/companion/companion_socket.h"
#include "telemetry/companion/message_frame.h"

int main(int argc, char** argv) {
  using namespace quorvin::telemetry::companion;
  if (argc != 2) {
    std::cerr << "usage: quorvin_companion_test_client SOCKET" << std::endl;
    return 2;
  }
  auto fd = connect_unix(argv[1]);
  if (!fd) {
    std::cout << "connect-failed: " << fd.error() << std::endl;
    return 0;
  }
  auto hello = encode_frame(R"({"type":"hello","browserPid":1,"browserExe":"intruder"})", kMaxInboundBytes);
  write_all(fd->get(), *hello);
  pollfd wait{fd->get(), POLLIN, 0};
  if (::poll(&wait, 1, 5000) == 1) {
    char byte;
    if (::read(fd->get(), &byte, 1) <= 0) {
      std::cout << "closed" << std::endl;
      return 0;
    }
  }
  std::cout << "open" << std::endl;
  return 0;
}
