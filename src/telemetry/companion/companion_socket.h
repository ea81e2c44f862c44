#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace quorvin::telemetry::companion {

// The program and the browsers' native host meet at a Unix socket in a
// directory only this user can enter, under the session's runtime directory:
// $XDG_RUNTIME_DIR/quorvin/browser.sock.
inline constexpr const char* kSocketDirName = "quorvin";
inline constexpr const char* kSocketFileName = "browser.sock";

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// $XDG_RUNTIME_DIR/quorvin. Without a runtime directory there is no private
// place for the socket, and the companion is not offered (no fallback to a
// shared temporary folder).
tl::expected<std::filesystem::path, std::string> companion_dir();
std::filesystem::path companion_socket_path(const std::filesystem::path& dir);

// Makes `dir` a directory of this user with mode 0700: creates it, or checks
// an existing one (a real directory, not a link, owned by this user) and
// takes away any group or other access.
tl::expected<void, std::string> prepare_private_dir(const std::filesystem::path& dir);

// Binds and listens on `path` with mode 0600. A socket file left by a program
// that died is replaced; one another live program listens on is not.
tl::expected<UniqueFd, std::string> listen_unix(const std::filesystem::path& path);
tl::expected<UniqueFd, std::string> connect_unix(const std::filesystem::path& path);

// The user id of the process at the other end of a connected Unix socket.
std::optional<uid_t> peer_uid(int fd);

// Writes every byte, retrying after signals and short writes; false when the
// other end is gone.
bool write_all(int fd, std::string_view bytes);

}  // namespace quorvin::telemetry::companion
