#include "sse_broadcaster.h"

#include <algorithm>

#include <httplib.h>

namespace quorvin::testbridge {

std::string SseBroadcaster::format(const std::string& name, const Json& payload) {
  // Event names come from native code, but a line break in one would split
  // the frame, so it is flattened.
  std::string safe_name = name;
  std::replace_if(safe_name.begin(), safe_name.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return "event: " + safe_name + "\ndata: " +
         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
}

void SseBroadcaster::emit(const std::string& name, const Json& payload) {
  const std::string frame = format(name, payload);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& client : clients_) client->pending.push_back(frame);
  }
  changed_.notify_all();
}

void SseBroadcaster::attach(httplib::Response& response) {
  auto client = std::make_shared<Client>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A comment first, so the client sees the stream open before any event.
    client->pending.push_back(": connected\n\n");
    if (!closed_) clients_.push_back(client);
  }
  changed_.notify_all();

  response.set_header("Cache-Control", "no-store");
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, client](std::size_t, httplib::DataSink& sink) {
        std::deque<std::string> batch;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait_for(lock, keep_alive_, [&] { return closed_ || !client->pending.empty(); });
          if (closed_) return false;
          batch.swap(client->pending);
        }
        // A comment now and then finds out when the reader has gone away.
        if (batch.empty()) batch.push_back(": keep-alive\n\n");
        for (const std::string& frame : batch) {
          if (!sink.write(frame.data(), frame.size())) return false;
        }
        return true;
      },
      [this, client](bool) { detach(client); });
}

void SseBroadcaster::detach(const std::shared_ptr<Client>& client) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
  }
  changed_.notify_all();
}

void SseBroadcaster::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::size_t SseBroadcaster::client_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clients_.size();
}

bool SseBroadcaster::wait_for_clients(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return clients_.size() >= count; });
}

}  // namespace quorvin::testbridge
