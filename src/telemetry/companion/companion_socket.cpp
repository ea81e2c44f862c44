#include "telemetry/companion/companion_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quorvin::telemetry::companion {

namespace {

tl::unexpected<std::string> fail_errno(const std::string& what) {
  return tl::unexpected<std::string>(what + ": " + std::strerror(errno));
}

tl::expected<sockaddr_un, std::string> unix_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof(address.sun_path)) {
    return tl::unexpected<std::string>("socket path too long: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

tl::expected<std::filesystem::path, std::string> companion_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') {
    return tl::unexpected<std::string>("XDG_RUNTIME_DIR is not set");
  }
  return std::filesystem::path(runtime) / kSocketDirName;
}

std::filesystem::path companion_socket_path(const std::filesystem::path& dir) { return dir / kSocketFileName; }

tl::expected<void, std::string> prepare_private_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail_errno("cannot create " + dir.string());
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return fail_errno("cannot inspect " + dir.string());
  if (!S_ISDIR(info.st_mode)) return tl::unexpected<std::string>(dir.string() + " is not a directory");
  if (info.st_uid != ::getuid()) return tl::unexpected<std::string>(dir.string() + " belongs to another user");
  if ((info.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return fail_errno("cannot restrict " + dir.string());
  }
  return {};
}

tl::expected<UniqueFd, std::string> listen_unix(const std::filesystem::path& path) {
  auto address = unix_address(path);
  if (!address) return tl::unexpected<std::string>(address.error());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail_errno("socket");

  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) return tl::unexpected<std::string>(path.string() + " exists and is not a socket");
    // A program still answering there owns it; a dead one's file is replaced.
    if (connect_unix(path)) return tl::unexpected<std::string>("another program listens on " + path.string());
    ::unlink(path.c_str());
  }
  // Created with no access at all, then opened to this user only, so no other
  // user can connect in between.
  mode_t previous = ::umask(0777);
  int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  int saved = errno;
  ::umask(previous);
  errno = saved;
  if (bound != 0) return fail_errno("cannot bind " + path.string());
  if (::chmod(path.c_str(), 0600) != 0) return fail_errno("cannot set the mode of " + path.string());
  if (::listen(fd.get(), 16) != 0) return fail_errno("cannot listen on " + path.string());
  return fd;
}

tl::expected<UniqueFd, std::string> connect_unix(const std::filesystem::path& path) {
  auto address = unix_address(path);
  if (!address) return tl::unexpected<std::string>(address.error());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail_errno("socket");
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return fail_errno("cannot connect to " + path.string());
  }
  return fd;
}

std::optional<uid_t> peer_uid(int fd) {
#ifdef SO_PEERCRED
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
#else
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(fd, &uid, &gid) != 0) return std::nullopt;
  return uid;
#endif
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == ENOTSOCK) written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace quorvin::telemetry::companion
