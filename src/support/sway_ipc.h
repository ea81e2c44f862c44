#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace quorvin {

// sway's IPC on $SWAYSOCK, in i3's framing: "i3-ipc", then the payload's
// length and the message type, both native 32-bit, then the JSON payload.
inline constexpr std::uint32_t kSwayRunCommand = 0;
inline constexpr std::uint32_t kSwaySubscribe = 2;
inline constexpr std::uint32_t kSwayGetTree = 4;
inline constexpr std::uint32_t kSwayWindowEvent = 0x80000003;

std::string sway_ipc_message(std::uint32_t type, const std::string& payload);

struct SwayIpcFrame {
  std::uint32_t type = 0;
  // Discarded (not an object or array) when the payload was not JSON.
  nlohmann::json payload;
};

// Takes the first whole frame off the front of `buffer`: nullopt while it is
// still incomplete, an error when the bytes are not sway's framing.
tl::expected<std::optional<SwayIpcFrame>, std::string> take_sway_ipc_frame(std::string& buffer);

// A connected socket to the IPC at `path`, or -1.
int sway_ipc_connect(const std::string& path);
// Writes the whole message; false when the socket broke.
bool sway_ipc_send(int fd, std::uint32_t type, const std::string& payload);
// Sends one request on a socket that carries no subscription and waits up to
// `timeout` for its answer.
tl::expected<nlohmann::json, std::string> sway_ipc_request(int fd, std::uint32_t type, const std::string& payload,
                                                           std::chrono::milliseconds timeout);

}  // namespace quorvin
