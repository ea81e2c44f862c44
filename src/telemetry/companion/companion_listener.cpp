#include "telemetry/companion/companion_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "bridge/json_depth.h"
#include "telemetry/companion/message_frame.h"
#include "telemetry/telemetry_log.h"

namespace quorvin::telemetry::companion {

namespace {

// Writes to one host; the command thread and the listener never interleave
// two messages on the socket.
class SocketLink final : public CompanionLink {
 public:
  explicit SocketLink(UniqueFd fd) : fd_(std::move(fd)) {}

  bool send(const Json& message) override {
    auto frame = encode_frame(message.dump(), kMaxInboundBytes);
    if (!frame) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return !closed_ && write_all(fd_.get(), *frame);
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ::shutdown(fd_.get(), SHUT_RDWR);
  }
  int fd() const { return fd_.get(); }

 private:
  std::mutex mutex_;
  bool closed_ = false;
  UniqueFd fd_;
};

struct Client {
  std::shared_ptr<SocketLink> link;
  CompanionHub::ConnectionId id = 0;
  FrameReader reader{kMaxInboundBytes};
};

}  // namespace

tl::expected<std::unique_ptr<CompanionListener>, std::string> CompanionListener::start(
    std::shared_ptr<CompanionHub> hub, const std::filesystem::path& dir, ListenerOptions options) {
  if (auto ready = prepare_private_dir(dir); !ready) return tl::unexpected<std::string>(ready.error());
  auto path = companion_socket_path(dir);
  auto listening = listen_unix(path);
  if (!listening) return tl::unexpected<std::string>(listening.error());
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return tl::unexpected<std::string>("cannot create a pipe");
  ::fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(pipe_fds[1], F_SETFD, FD_CLOEXEC);
  std::unique_ptr<CompanionListener> listener(new CompanionListener(
      std::move(hub), path, std::move(*listening), UniqueFd(pipe_fds[0]), UniqueFd(pipe_fds[1]), options));
  struct stat bound {};
  if (::lstat(path.c_str(), &bound) == 0) {
    listener->socket_dev_ = bound.st_dev;
    listener->socket_ino_ = bound.st_ino;
  }
  listener->thread_ = std::thread([raw = listener.get()] { raw->serve(); });
  return listener;
}

CompanionListener::CompanionListener(std::shared_ptr<CompanionHub> hub, std::filesystem::path socket_path,
                                     UniqueFd listening, UniqueFd wake_read, UniqueFd wake_write,
                                     ListenerOptions options)
    : hub_(std::move(hub)), socket_path_(std::move(socket_path)), listening_(std::move(listening)),
      wake_read_(std::move(wake_read)), wake_write_(std::move(wake_write)), options_(options) {
  static SystemClock system_clock;
  if (options_.clock == nullptr) options_.clock = &system_clock;
}

CompanionListener::~CompanionListener() {
  char stop = 'q';
  (void)!::write(wake_write_.get(), &stop, 1);
  if (thread_.joinable()) thread_.join();
  // Remove the socket file only while it is still the one this listener
  // bound: a later program may have replaced it.
  struct stat on_disk {};
  if (::lstat(socket_path_.c_str(), &on_disk) == 0 && on_disk.st_dev == socket_dev_ && on_disk.st_ino == socket_ino_) {
    ::unlink(socket_path_.c_str());
  }
}

void CompanionListener::serve() {
  std::vector<Client> clients;
  auto drop = [&](std::size_t index) {
    clients[index].link->close();
    hub_->disconnect(clients[index].id);
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(index));
  };

  const Clock& clock = *options_.clock;
  auto backoff = options_.accept_backoff;
  std::optional<std::int64_t> accept_again_at;  // while backing off

  for (;;) {
    int timeout = -1;
    if (accept_again_at) {
      std::int64_t left = *accept_again_at - clock.now_ms();
      if (left <= 0) {
        accept_again_at.reset();
      } else {
        timeout = static_cast<int>(std::min<std::int64_t>(left, options_.accept_backoff_most.count()));
      }
    }
    const bool accepting = !accept_again_at;
    std::vector<pollfd> fds;
    fds.push_back({wake_read_.get(), POLLIN, 0});
    // A negative descriptor is skipped by poll and keeps the clients' places.
    fds.push_back({accepting ? listening_.get() : -1, POLLIN, 0});
    for (const auto& client : clients) fds.push_back({client.link->fd(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      warn_line("[Telemetry] Browser companion listener stopped: poll failed");
      break;
    }
    if (fds[0].revents != 0) break;

    // Clients first, by index from the back, so dropping one keeps the
    // others' positions.
    for (std::size_t i = clients.size(); i-- > 0;) {
      short events = fds[i + 2].revents;
      if (events == 0) continue;
      char buffer[16384];
      ssize_t got = ::recv(clients[i].link->fd(), buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        drop(i);
        continue;
      }
      clients[i].reader.feed(buffer, static_cast<std::size_t>(got));
      bool bad = false;
      while (auto frame = clients[i].reader.next()) {
        if (frame->refused) {
          warn_line("[Telemetry] Browser companion sent " + std::to_string(frame->declared) +
                    " bytes in one message; dropping the connection");
          bad = true;
          break;
        }
        // Depth-limited: a peer's deeply nested message must not overflow the stack.
        std::optional<Json> message = bridge::parse_outside_json(frame->payload);
        if (!message || !message->is_object()) continue;
        hub_->receive(clients[i].id, *message);
      }
      if (bad) drop(i);
    }

    if (accepting && (fds[1].revents & POLLIN)) {
      accept_attempts_.fetch_add(1);
      UniqueFd accepted(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!accepted) {
        int error = errno;
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
          if (backoff == options_.accept_backoff) {
            warn_line(std::string("[Telemetry] Browser companion cannot take a connection now (") +
                      std::strerror(error) + "); trying again shortly");
          }
          accept_again_at = clock.now_ms() + backoff.count();
          backoff = std::min(backoff * 2, options_.accept_backoff_most);
        }
        continue;
      }
      if (backoff != options_.accept_backoff) log_line("[Telemetry] Browser companion takes connections again");
      backoff = options_.accept_backoff;
      auto uid = peer_uid(accepted.get());
      if (!uid || *uid != ::getuid()) {
        refused_.fetch_add(1);
        warn_line("[Telemetry] Refused a browser companion connection from " +
                  (uid ? "user " + std::to_string(*uid) : std::string("an unknown user")));
        continue;
      }
      Client client;
      client.link = std::make_shared<SocketLink>(std::move(accepted));
      client.id = hub_->connect(client.link);
      clients.push_back(std::move(client));
    }
  }
  while (!clients.empty()) drop(clients.size() - 1);
}

}  // namespace quorvin::telemetry::companion
