#include "shell/instance_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace quorvin::shell {

namespace {

std::optional<pid_t> read_pid(int fd) {
  char buffer[32] = {};
  ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(buffer, &end, 10);
  if (end == buffer || value <= 0) return std::nullopt;
  return static_cast<pid_t>(value);
}

}  // namespace

tl::expected<InstanceLock, InstanceLock::Failure> InstanceLock::acquire(const std::filesystem::path& data_dir) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return tl::unexpected(Failure{std::nullopt, "cannot create " + data_dir.string() + ": " + error.message()});

  std::filesystem::path path = data_dir / kLockFile;
  // Close-on-exec: a child the program starts must not keep the lock alive
  // after the program itself has gone.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return tl::unexpected(Failure{std::nullopt, "cannot open " + path.string() + ": " + std::strerror(errno)});

  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int code = errno;
    if (code == EWOULDBLOCK) {
      Held held{read_pid(fd)};
      ::close(fd);
      return tl::unexpected(Failure{held, ""});
    }
    ::close(fd);
    return tl::unexpected(Failure{std::nullopt, "cannot lock " + path.string() + ": " + std::strerror(code)});
  }

  // The pid is only a hint for a second launch; what counts is the lock.
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // Without the hint a second launch cannot ask this one to show itself,
    // but the lock still keeps the database to one program.
  }
  return InstanceLock(fd, std::move(path));
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

// The file stays: removing it would let a starting program lock a fresh file
// while a third still waits on the old one.
InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string process_executable(pid_t pid) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return "";
  return target.string();
}

bool ask_holder_to_show(pid_t pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  std::string mine = process_executable(::getpid());
  std::string theirs = process_executable(pid);
  if (mine.empty() || theirs != mine) return false;
  return ::kill(pid, SIGUSR2) == 0;
}

}  // namespace quorvin::shell
