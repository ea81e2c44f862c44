/*
 * Frames, sends and receives messages on sway's IPC socket. A request writes one framed message,
 * then collects bytes in a buffer and takes whole frames off its front until one has the type it
 * asked for or the time runs out. The caller owns the descriptor that connecting returns and has
 * to close it; sending and requesting leave it open even on failure.
 */
#include "support/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvin {

namespace {

constexpr char kMagic[] = "i3-ipc";
// 14 bytes: the magic without its terminating NUL, the length and the type.
constexpr std::size_t kHeader = 6 + 4 + 4;

}  // namespace

std::string sway_ipc_message(std::uint32_t type, const std::string& payload) {
  std::string message(kMagic, 6);
  std::uint32_t length = static_cast<std::uint32_t>(payload.size());
  message.append(reinterpret_cast<const char*>(&length), 4);
  message.append(reinterpret_cast<const char*>(&type), 4);
  message += payload;
  return message;
}

tl::expected<std::optional<SwayIpcFrame>, std::string> take_sway_ipc_frame(std::string& buffer) {
  if (buffer.size() < kHeader) return std::nullopt;
  if (buffer.compare(0, 6, kMagic) != 0) return tl::unexpected<std::string>("Not sway's IPC framing");
  std::uint32_t length = 0;
  SwayIpcFrame frame;
  std::memcpy(&length, buffer.data() + 6, 4);
  std::memcpy(&frame.type, buffer.data() + 10, 4);
  // The buffer is left untouched until the frame is whole, so the caller can append more bytes and
  // try again. A 20-byte payload needs 34 bytes in all.
  if (buffer.size() < kHeader + length) return std::nullopt;
  // With exceptions turned off, a bad payload gives a discarded value and the frame is still
  // consumed, so the frames after it stay readable.
  frame.payload = nlohmann::json::parse(buffer.begin() + kHeader,
                                        buffer.begin() + static_cast<std::ptrdiff_t>(kHeader + length), nullptr,
                                        false);
  buffer.erase(0, kHeader + length);
  return frame;
}

int sway_ipc_connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminating NUL, which is copied along with it below.
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sway_ipc_send(int fd, std::uint32_t type, const std::string& payload) {
  const std::string message = sway_ipc_message(type, payload);
  std::size_t sent = 0;
  while (sent < message.size()) {
    // One call may take only part of the message, hence the loop. MSG_NOSIGNAL makes a closed peer
    // an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

tl::expected<nlohmann::json, std::string> sway_ipc_request(int fd, std::uint32_t type, const std::string& payload,
                                                           std::chrono::milliseconds timeout) {
  if (!sway_ipc_send(fd, type, payload)) return tl::unexpected<std::string>("sway's IPC closed");
  // The deadline is fixed once, after the send, so interrupted polls and unrelated frames do not
  // extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string buffer;
  for (;;) {
    auto frame = take_sway_ipc_frame(buffer);
    if (!frame) return tl::unexpected(frame.error());
    if (*frame) {
      if ((*frame)->type == type) return std::move((*frame)->payload);
      // A frame of another type is dropped, and the next one already in the buffer is tried before
      // waiting again. Bytes left after the answer are lost with the local buffer.
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return tl::unexpected<std::string>("sway did not answer");
    pollfd ready{fd, POLLIN, 0};
    int n = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return tl::unexpected<std::string>("sway did not answer");
    char chunk[65536];
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return tl::unexpected<std::string>("sway's IPC closed");
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace quorvin
