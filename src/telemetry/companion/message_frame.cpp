#include "telemetry/companion/message_frame.h"

#include <algorithm>
#include <cstring>

namespace quorvin::telemetry::companion {

void FrameReader::feed(const char* data, std::size_t size) {
  std::string_view rest(data, size);
  while (!rest.empty()) {
    if (skipping_ > 0) {
      std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(skipping_, rest.size()));
      skipping_ -= drop;
      rest.remove_prefix(drop);
      continue;
    }
    if (buffer_.size() < sizeof(std::uint32_t)) {
      std::size_t take = std::min(sizeof(std::uint32_t) - buffer_.size(), rest.size());
      buffer_.append(rest.substr(0, take));
      rest.remove_prefix(take);
      if (buffer_.size() < sizeof(std::uint32_t)) return;
    }
    std::uint32_t length = 0;
    std::memcpy(&length, buffer_.data(), sizeof length);
    if (length > max_payload_) {
      ready_.push_back(Frame{true, length, {}});
      buffer_.clear();
      skipping_ = length;
      continue;
    }
    std::size_t have = buffer_.size() - sizeof(std::uint32_t);
    std::size_t take = std::min<std::size_t>(length - have, rest.size());
    buffer_.append(rest.substr(0, take));
    rest.remove_prefix(take);
    if (buffer_.size() - sizeof(std::uint32_t) == length) {
      ready_.push_back(Frame{false, length, buffer_.substr(sizeof(std::uint32_t))});
      buffer_.clear();
    }
  }
}

std::optional<FrameReader::Frame> FrameReader::next() {
  if (ready_.empty()) return std::nullopt;
  Frame frame = std::move(ready_.front());
  ready_.pop_front();
  return frame;
}

std::optional<std::string> encode_frame(std::string_view payload, std::size_t max_payload) {
  if (payload.size() > max_payload) return std::nullopt;
  auto length = static_cast<std::uint32_t>(payload.size());
  std::string out(sizeof length, '\0');
  std::memcpy(out.data(), &length, sizeof length);
  out.append(payload);
  return out;
}

}  // namespace quorvin::telemetry::companion
