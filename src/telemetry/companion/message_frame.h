#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace quorvin::telemetry::companion {

// Browsers may send up to 4 GB in one message; nothing the companion says is
// near this, so anything larger is refused unread rather than buffered.
inline constexpr std::size_t kMaxInboundBytes = 64 * 1024;
// The browsers' own ceiling on a message from a native host.
inline constexpr std::size_t kMaxToBrowserBytes = 1024 * 1024;

// Reassembles length-prefixed messages (a 32-bit length in native byte order,
// then that many bytes of UTF-8 JSON) from a byte stream that arrives in
// pieces of any size. A message longer than the limit is skipped as it
// streams past, never held in memory, and reported as refused.
class FrameReader {
 public:
  explicit FrameReader(std::size_t max_payload = kMaxInboundBytes) : max_payload_(max_payload) {}

  struct Frame {
    bool refused = false;          // longer than the limit; payload is empty
    std::uint32_t declared = 0;    // the length the header announced
    std::string payload;
  };

  void feed(const char* data, std::size_t size);
  void feed(std::string_view bytes) { feed(bytes.data(), bytes.size()); }
  // The next complete message, oldest first.
  std::optional<Frame> next();
  // Whether part of a message is buffered or still being skipped: an end of
  // stream now cuts a message short.
  bool mid_frame() const { return !buffer_.empty() || skipping_ > 0; }

 private:
  std::size_t max_payload_;
  std::string buffer_;
  std::uint64_t skipping_ = 0;
  std::deque<Frame> ready_;
};

// The header and payload of one message; nothing when the payload is longer
// than `max_payload`.
std::optional<std::string> encode_frame(std::string_view payload, std::size_t max_payload);

}  // namespace quorvin::telemetry::companion
