#pragma once

namespace quorvin::shell {

// The main window's fixed geometry, in logical pixels.
inline constexpr int kInitialWidth = 320;
inline constexpr int kInitialHeight = 80;
inline constexpr int kInitialX = 1400;
inline constexpr int kInitialY = 80;
inline constexpr int kMinWidth = 100;
inline constexpr int kMinHeight = 80;
inline constexpr int kMaxWidth = 800;
inline constexpr int kMaxHeight = 900;

}  // namespace quorvin::shell
