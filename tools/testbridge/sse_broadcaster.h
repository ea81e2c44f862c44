#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/event_sink.h"

namespace httplib {
struct Response;
}

namespace quorvin::testbridge {

// The bridge's EventSink: every emitted event goes to every connected
// server-sent-event client, in emission order. Each client has its own queue,
// so a slow reader never holds up an emitter.
class SseBroadcaster final : public EventSink {
 public:
  explicit SseBroadcaster(std::chrono::milliseconds keep_alive = std::chrono::seconds(15))
      : keep_alive_(keep_alive) {}

  void emit(const std::string& name, const Json& payload) override;

  // Turns `response` into an event stream for one client. The client counts as
  // connected from this call on, so nothing emitted afterwards is lost.
  void attach(httplib::Response& response);

  // Ends every stream; later attaches end at once. Needed before the HTTP
  // server stops, since each stream holds one of its threads.
  void close();

  std::size_t client_count() const;
  // Waits until at least `count` clients are connected; false on timeout.
  bool wait_for_clients(std::size_t count, std::chrono::milliseconds timeout) const;

  // "event: <name>\ndata: <payload>\n\n"; the payload is one line of JSON.
  static std::string format(const std::string& name, const Json& payload);

 private:
  struct Client {
    std::deque<std::string> pending;
  };

  void detach(const std::shared_ptr<Client>& client);

  const std::chrono::milliseconds keep_alive_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::shared_ptr<Client>> clients_;
  bool closed_ = false;
};

}  // namespace quorvin::testbridge
