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

// Whether WebKitGTK major.minor keeps what it drew when it renders without
// compositing. From 2.54 that renderer paints each frame's changed rectangles
// into a fresh buffer; over a transparent window everything outside them stays
// see-through, so once the first screen is up only the next animation's
// rectangle (the bar's pulsing Calibrate button) ever shows. Those versions
// composite instead.
constexpr bool uncomposited_view_keeps_its_drawing(unsigned major, unsigned minor) {
  return major < 2 || (major == 2 && minor < 54);
}

}  // namespace quorvin::shell
