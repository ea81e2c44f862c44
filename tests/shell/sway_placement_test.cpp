/*
 * Checks the arithmetic that places a window on a sway output, the lookup of a window in sway's
 * tree and the framing of its IPC messages, all on hand-built values. The placement tests reduce a
 * window to the middle of its top edge, derive each new corner from that anchor and pull it into
 * the area. The tree test finds an id first and then the geometry by that id.
 */
#include "shell/sway_placement.h"

#include <gtest/gtest.h>

#include "support/sway_ipc.h"

namespace quorvin::shell {
namespace {

// A 1280 × 800 output whose workspace starts below a 30 px panel.
constexpr SwayRect kArea{0, 30, 1280, 770};

TEST(SwayPlacement, AResizeKeepsTheMiddleOfTheTopEdgeInsideTheArea) {
  struct Case {
    const char* what;
    SwayRect area;
    SwayRect window;
    int width;
    int height;
    SwayPoint expected;
  };
  // In the first row the middle is 480 + 160 = 640, so a width of 520 starts at 640 - 260 = 380.
  // With width 321 the corner falls on 479.5 and goes down to 479. A window larger than the area
  // cannot fit, and there the left and top edges win.
  const Case cases[] = {
      {"bar grows to the gate around its middle", kArea, {480, 30, 320, 80}, 520, 720, {380, 30}},
      {"gate shrinks back to the bar", kArea, {380, 30, 520, 720}, 320, 80, {480, 30}},
      {"an odd change of width rounds left as on X11", kArea, {480, 30, 320, 80}, 321, 80, {479, 30}},
      {"near the right edge it is pulled in", kArea, {960, 30, 320, 80}, 520, 720, {760, 30}},
      {"near the left edge it is pulled in", kArea, {0, 30, 320, 80}, 520, 80, {0, 30}},
      {"grown past the bottom it is lifted", kArea, {480, 200, 320, 80}, 520, 720, {380, 80}},
      {"above the area it comes down", kArea, {480, 0, 320, 80}, 320, 80, {480, 30}},
      {"larger than the area it keeps the area's corner", {0, 30, 400, 300}, {40, 30, 320, 80}, 520, 720, {0, 30}},
      {"a second output to the right", {1280, 0, 1920, 1080}, {2000, 0, 320, 80}, 520, 720, {1900, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keep_top_middle(c.area, top_middle(c.window), c.width, c.height), c.expected) << c.what;
  }
}

TEST(SwayPlacement, AGatePulledInFromTheEdgeClosesBackToTheBarWhereItWas) {
  // The gate wants x = 1120 - 260 = 860 but stops at 1280 - 520 = 760, and its y stops at 800 -
  // 720 = 80. Closing reuses the first anchor; one taken from the moved gate would put the bar at
  // 860, 80.
  const SwayRect bar{960, 110, 320, 80};
  const SwayAnchor anchor = top_middle(bar);
  EXPECT_EQ(anchor, (SwayAnchor{1120, 110}));
  EXPECT_EQ(keep_top_middle(kArea, anchor, 520, 720), (SwayPoint{760, 80}));
  EXPECT_EQ(keep_top_middle(kArea, anchor, 320, 80), (SwayPoint{960, 110}));
}

TEST(SwayPlacement, TheBarFirstAppearsWhereTheX11WindowDoesPulledOntoTheArea) {
  // The first two results lie 1400 right of and 80 below the area's corner. On the 1280 wide area
  // that runs off the right, so x stops at 1280 - 320 = 960.
  EXPECT_EQ(initial_bar_position({0, 0, 1920, 1080}, 320, 80), (SwayPoint{1400, 80}));
  EXPECT_EQ(initial_bar_position({1920, 30, 1920, 1050}, 320, 80), (SwayPoint{3320, 110}));
  EXPECT_EQ(initial_bar_position(kArea, 320, 80), (SwayPoint{960, 110}));
}

nlohmann::json window(std::int64_t id, std::uint32_t pid, const char* name, SwayRect rect, SwayRect client) {
  return {{"id", id},
          {"type", "floating_con"},
          {"pid", pid},
          {"name", name},
          {"rect", {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}}},
          {"window_rect", {{"x", client.x}, {"y", client.y}, {"width", client.width}, {"height", client.height}}}};
}

nlohmann::json workspace(const char* name, SwayRect rect, nlohmann::json tiled, nlohmann::json floating) {
  return {{"id", 100},
          {"type", "workspace"},
          {"name", name},
          {"rect", {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}}},
          {"nodes", std::move(tiled)},
          {"floating_nodes", std::move(floating)}};
}

// Two outputs; the program (pid 42) has its bar and a dialog on the second.
nlohmann::json two_outputs() {
  const auto none = nlohmann::json::array();
  nlohmann::json editor = window(7, 9, "Code Editor", {0, 0, 1280, 800}, {0, 0, 1280, 800});
  nlohmann::json dialog = window(11, 42, "Export data", {1500, 300, 600, 400}, {2, 24, 596, 374});
  nlohmann::json bar = window(12, 42, "Quorvin", {1700, 30, 324, 106}, {2, 24, 320, 80});
  nlohmann::json first = {{"id", 2}, {"type", "output"}, {"nodes", {workspace("1", {0, 0, 1280, 800}, {editor}, none)}}};
  nlohmann::json second = {
      {"id", 3}, {"type", "output"}, {"nodes", {workspace("2", {1280, 30, 1920, 1050}, none, {dialog, bar})}}};
  return {{"id", 1}, {"type", "root"}, {"nodes", {first, second}}};
}

TEST(SwayPlacement, TheTreeNamesTheBarItsBorderAndItsWorkspace) {
  const nlohmann::json tree = two_outputs();
  // The dialog has the same pid and is listed before the bar, so the name has to decide.
  EXPECT_EQ(find_sway_window_of(tree, 42, "Quorvin"), 12);
  EXPECT_EQ(find_sway_window_of(tree, 43, "Quorvin"), std::nullopt);
  auto facts = find_sway_window(tree, 12);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->rect, (SwayRect{1700, 30, 324, 106}));
  // The outer size less the client's: 324 - 320 = 4 and 106 - 80 = 26.
  EXPECT_EQ(facts->border_width, 4);
  EXPECT_EQ(facts->border_height, 26);
  EXPECT_EQ(facts->area, (SwayRect{1280, 30, 1920, 1050}));
  EXPECT_EQ(find_sway_window(tree, 99), std::nullopt);
}

TEST(SwayIpc, FramesComeOffTheBufferWholeAndInOrder) {
  std::string buffer = sway_ipc_message(kSwayGetTree, R"({"id":1})") + sway_ipc_message(kSwayRunCommand, "[{");
  const std::string second_tail = buffer.substr(buffer.size() - 1);
  buffer.pop_back();
  auto first = take_sway_ipc_frame(buffer);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->type, kSwayGetTree);
  EXPECT_EQ((*first)->payload["id"], 1);
  // The second frame is one byte short.
  auto waiting = take_sway_ipc_frame(buffer);
  // The outer optional is empty for bytes that cannot be a frame, the inner one for a frame still
  // incomplete, whose bytes stay in the buffer.
  ASSERT_TRUE(waiting);
  EXPECT_FALSE(*waiting);
  buffer += second_tail;
  auto second = take_sway_ipc_frame(buffer);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->type, kSwayRunCommand);
  // Invalid JSON does not block the stream: the frame is still taken, with its payload marked
  // discarded.
  EXPECT_TRUE((*second)->payload.is_discarded());
  EXPECT_TRUE(buffer.empty());

  // This is as long as the 14-byte IPC header, so it is refused for its content and not for being
  // short.
  std::string garbage = "not-ipc-at-all";
  EXPECT_FALSE(take_sway_ipc_frame(garbage));
}

}  // namespace
}  // namespace quorvin::shell
