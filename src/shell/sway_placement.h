#pragma once

#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorvin::shell {

// A rectangle in sway's layout coordinates (logical pixels, all outputs).
struct SwayRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const SwayRect&) const = default;
};

struct SwayPoint {
  int x = 0;
  int y = 0;
  bool operator==(const SwayPoint&) const = default;
};

// Where the bar first appears in `area` (the workspace's usable part of an
// output): the place the X11 window asks for, counted from the area's corner,
// pulled in so the whole window lies inside.
SwayPoint initial_bar_position(const SwayRect& area, int width, int height);

// The middle of a window's top edge: the point of the bar that stays put while
// the window changes size (the page centres the bar at the top of the window).
struct SwayAnchor {
  double x = 0;
  int y = 0;
  bool operator==(const SwayAnchor&) const = default;
};

SwayAnchor top_middle(const SwayRect& window);

// Where a window of `width` × `height` goes so that the middle of its top edge
// is `anchor`, as on X11, unless that would leave part of it outside `area`;
// then it is pulled in (a window larger than the area keeps its top left
// corner on the area's). The anchor outlives a pull: a gate pulled in from the
// edge closes back to a bar where the bar was.
SwayPoint keep_top_middle(const SwayRect& area, const SwayAnchor& anchor, int width, int height);

// What sway's tree says about one window: its container's rect (border
// included), how much the border adds to the client's size, and the usable
// area of the workspace it is on.
struct SwayWindowFacts {
  std::int64_t id = 0;
  SwayRect rect;
  int border_width = 0;
  int border_height = 0;
  SwayRect area;
};

std::optional<SwayWindowFacts> find_sway_window(const nlohmann::json& tree, std::int64_t id);
// The container of process `pid` whose title is `title`, if sway shows one.
std::optional<std::int64_t> find_sway_window_of(const nlohmann::json& tree, std::uint32_t pid, const std::string& title);

// Keeps the program's window floating and where the bar belongs under sway,
// which tiles every window it is not told to float (and then ignores the size
// the program asks for) and which a Wayland client cannot ask to move itself.
// It floats the window when it appears, puts it where the bar goes, and moves
// it with every resize. Main thread only.
class SwayPlacement {
 public:
  // Nullptr when the IPC at `swaysock` cannot be reached.
  static std::unique_ptr<SwayPlacement> connect(const std::string& swaysock, std::uint32_t pid, std::string title);
  ~SwayPlacement();
  SwayPlacement(const SwayPlacement&) = delete;
  SwayPlacement& operator=(const SwayPlacement&) = delete;

  // The program is about to ask for a client size of `width` × `height`.
  void resize(int width, int height);

 private:
  SwayPlacement(int commands, int events, std::uint32_t pid, std::string title);
  static gboolean on_event(gint fd, GIOCondition condition, gpointer self);
  void handle_event(const nlohmann::json& event);
  void adopt(std::int64_t id);
  std::optional<nlohmann::json> tree();
  void run(const std::string& command);
  // Runs `first` (if any) and the move in one command.
  void move(std::int64_t id, const SwayPoint& to, int width, int height, const std::string& first = "");

  int commands_;
  int events_;
  std::uint32_t pid_;
  std::string title_;
  guint watch_ = 0;
  std::string buffer_;
  std::optional<std::int64_t> window_;
  // Where this last put the window and how large it asked it to be: the
  // client's new size can reach sway after the next resize is asked for.
  std::optional<SwayRect> placed_;
  // The client size the program asked for last.
  std::pair<int, int> asked_;
  // Where the middle of the bar's top edge belongs; set where the bar first
  // appears, and moved only when the user (or sway) moves the window.
  SwayAnchor anchor_;
};

}  // namespace quorvin::shell
