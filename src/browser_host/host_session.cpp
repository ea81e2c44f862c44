#include "browser_host/host_session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <nlohmann/json.hpp>

#include "bridge/json_depth.h"

#include "telemetry/companion/companion_socket.h"
#include "telemetry/companion/message_frame.h"

namespace quorvin::browser_host {

namespace {

using nlohmann::json;

// Both ends of the host are outside the program (a browser's extension, a
// socket peer): their text goes through the depth-limited parse, so a deeply
// nested message is refused instead of overflowing the stack.
json parse_peer_message(const std::string& payload) {
  auto parsed = quorvin::bridge::parse_outside_json(payload);
  return parsed ? json(*parsed) : json(json::value_t::discarded);
}

using telemetry::companion::connect_unix;
using telemetry::companion::encode_frame;
using telemetry::companion::FrameReader;
using telemetry::companion::kMaxInboundBytes;
using telemetry::companion::kMaxToBrowserBytes;
using telemetry::companion::peer_uid;
using telemetry::companion::UniqueFd;
using telemetry::companion::write_all;

// Messages waiting for the program to read them. A program that stops reading
// (stopped in a debugger, hung) must not stop the host reading the browser:
// the browser would then block on the host in turn. Only the latest report
// matters, so beyond this many the oldest waiting report is dropped.
constexpr std::size_t kMaxWaitingMessages = 64;

class Host {
 public:
  explicit Host(const HostOptions& options) : options_(options) {}

  int run() {
    try_connect();
    for (;;) {
      short program_events = static_cast<short>(POLLIN | (outbox_.empty() ? 0 : POLLOUT));
      pollfd fds[2] = {{options_.browser_in, POLLIN, 0}, {program_.get(), program_events, 0}};
      nfds_t count = program_ ? 2 : 1;
      int timeout = program_ || !options_.socket_path ? -1 : static_cast<int>(options_.retry_interval.count());
      int ready = ::poll(fds, count, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        log("poll failed");
        return 1;
      }
      if (ready == 0) {
        try_connect();
        continue;
      }
      if (program_ && (fds[1].revents & POLLOUT) != 0) flush_program();
      if (program_ && (fds[1].revents & ~POLLOUT) != 0) read_program();
      if (fds[0].revents != 0) {
        char buffer[16384];
        ssize_t got = ::read(options_.browser_in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          log("cannot read from the browser");
          return 1;
        }
        if (got == 0) {
          if (from_browser_.mid_frame()) {
            log("the browser's stream ended inside a message");
            return 1;
          }
          return 0;
        }
        from_browser_.feed(buffer, static_cast<std::size_t>(got));
        while (auto frame = from_browser_.next()) handle_browser_frame(*frame);
      }
    }
  }

 private:
  void log(const std::string& line) {
    if (options_.log != nullptr) *options_.log << "quorvin-browser-host: " << line << std::endl;
  }

  void answer_browser(const json& message) {
    auto frame = encode_frame(message.dump(-1, ' ', false, json::error_handler_t::replace), kMaxToBrowserBytes);
    if (!frame) {
      log("dropped a message longer than the browser accepts");
      return;
    }
    write_all(options_.browser_out, *frame);
  }

  void handle_browser_frame(const FrameReader::Frame& frame) {
    if (frame.refused) {
      answer_browser({{"type", "error"},
                      {"error", "message of " + std::to_string(frame.declared) + " bytes refused; the limit is " +
                                    std::to_string(kMaxInboundBytes)}});
      return;
    }
    json message = parse_peer_message(frame.payload);
    if (message.is_discarded() || !message.is_object() || !message.contains("type") || !message["type"].is_string()) {
      answer_browser({{"type", "error"}, {"error", "not a JSON object with a type"}});
      return;
    }
    const std::string type = message["type"].get<std::string>();
    // What the program needs again after it restarts: the extension's hello
    // and the browser's latest state.
    if (type == "hello") extension_hello_ = frame.payload;
    const bool report = type == "tab" || type == "blur";
    if (report) latest_ = frame.payload;
    if (!program_) {
      try_connect();
      return;  // sent with the hello when the connection came up
    }
    send_program(frame.payload, report);
  }

  // Queues one message for the program and sends what the socket takes now;
  // false when the connection is gone.
  bool send_program(const std::string& payload, bool report = false) {
    auto frame = encode_frame(payload, kMaxInboundBytes);
    if (!frame) return true;
    outbox_.push_back({std::move(*frame), report});
    if (outbox_.size() > kMaxWaitingMessages) drop_oldest();
    return flush_program();
  }

  void drop_oldest() {
    // The first message may be half sent; its rest must still go, or the
    // program's reader loses step.
    auto first = outbox_.begin() + (head_sent_ > 0 ? 1 : 0);
    auto victim = first;
    while (victim != outbox_.end() && !victim->report) ++victim;
    if (victim == outbox_.end()) victim = first;
    if (victim == outbox_.end()) return;
    outbox_.erase(victim);
    if (!dropping_) log("Quorvin is not reading; dropping its oldest waiting tab reports");
    dropping_ = true;
  }

  bool flush_program() {
    while (!outbox_.empty()) {
      const std::string& bytes = outbox_.front().bytes;
      ssize_t sent = ::send(program_.get(), bytes.data() + head_sent_, bytes.size() - head_sent_,
                            MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        log("lost the connection to Quorvin");
        lose_program();
        return false;
      }
      head_sent_ += static_cast<std::size_t>(sent);
      if (head_sent_ == bytes.size()) {
        outbox_.pop_front();
        head_sent_ = 0;
      }
    }
    dropping_ = false;
    return true;
  }

  void lose_program() {
    program_.reset();
    outbox_.clear();
    head_sent_ = 0;
    dropping_ = false;
  }

  void try_connect() {
    if (program_ || !options_.socket_path) return;
    auto connected = connect_unix(*options_.socket_path);
    if (!connected) return;
    // Only this user's program may hear what the browser shows.
    auto uid = peer_uid(connected->get());
    if (!uid || *uid != ::getuid()) {
      log("refused a socket owned by another user");
      return;
    }
    program_ = std::move(*connected);
    from_program_ = FrameReader(kMaxInboundBytes);
    json hello = {{"type", "hello"}, {"browserPid", options_.browser_pid}, {"browserExe", options_.browser_exe}};
    if (!send_program(hello.dump())) return;
    if (extension_hello_ && !send_program(*extension_hello_)) return;
    if (latest_) send_program(*latest_);
  }

  void read_program() {
    char buffer[16384];
    ssize_t got = ::recv(program_.get(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
      lose_program();
      return;
    }
    from_program_.feed(buffer, static_cast<std::size_t>(got));
    while (auto frame = from_program_.next()) {
      if (frame->refused) {
        lose_program();
        return;
      }
      json message = parse_peer_message(frame->payload);
      if (message.is_discarded() || !message.is_object()) continue;
      // The program only ever asks for the active tab to be closed or for a
      // tab it was told of to come to the front.
      const std::string type = message.value("type", "");
      if (type == "close-tab" || type == "activate-tab") answer_browser(message);
    }
  }

  const HostOptions& options_;
  FrameReader from_browser_{kMaxInboundBytes};
  FrameReader from_program_{kMaxInboundBytes};
  UniqueFd program_;
  std::optional<std::string> extension_hello_;
  std::optional<std::string> latest_;
  struct Outgoing {
    std::string bytes;  // one whole frame
    bool report = false;
  };
  std::deque<Outgoing> outbox_;
  std::size_t head_sent_ = 0;  // bytes of the first frame already sent
  bool dropping_ = false;
};

}  // namespace

int run_host(const HostOptions& options) { return Host(options).run(); }

}  // namespace quorvin::browser_host
