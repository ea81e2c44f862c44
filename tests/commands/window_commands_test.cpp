#include <gtest/gtest.h>

#include "commands/commands.h"
#include "testing/test_support.h"

namespace quorvin::commands {
namespace {

using testing::TestContext;

class WindowCommands : public ::testing::Test {
 protected:
  WindowCommands() { register_window_commands(t.registry, t.context); }
  TestContext t;
};

TEST_F(WindowCommands, ResizeThenReadBackInPhysicalPixels) {
  t.window.set_scale(2);
  EXPECT_EQ(t.ok("resize_window", {{"width", 320}, {"height", 80}}), Json());
  EXPECT_EQ(t.ok("get_window_size"), Json::array({640, 160}));
  EXPECT_EQ(t.window.state().resizes.back(), std::make_pair(320.0, 80.0));
}

TEST_F(WindowCommands, PositionAndAlwaysOnTopRoundTrip) {
  t.ok("set_window_position", {{"x", 10.5}, {"y", 20}});
  EXPECT_EQ(t.ok("get_window_position"), Json::array({10.5, 20}));
  t.ok("set_always_on_top", {{"onTop", false}});
  EXPECT_EQ(t.ok("is_always_on_top"), false);
  t.ok("set_always_on_top", {{"onTop", true}});
  EXPECT_EQ(t.ok("is_always_on_top"), true);
  t.ok("start_dragging");
  EXPECT_EQ(t.window.state().drags, 1);
}

struct MissingCase {
  const char* command;
  const char* args;
  const char* error;  // nullptr: succeeds with null
};

class MissingWindow : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingWindow, AnswersPerCommand) {
  TestContext t;
  register_window_commands(t.registry, t.context);
  t.windows.set_main(nullptr);
  const auto& c = GetParam();
  Result result = t.invoke(c.command, Json::parse(c.args));
  if (c.error == nullptr) {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->is_null());
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_TRUE(t.window.state().resizes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, MissingWindow,
                         ::testing::Values(MissingCase{"resize_window", R"({"width":1,"height":2})", nullptr},
                                           MissingCase{"get_window_size", "{}", "Window not found"},
                                           MissingCase{"start_dragging", "{}", nullptr},
                                           MissingCase{"set_window_position", R"({"x":1,"y":2})", nullptr},
                                           MissingCase{"get_window_position", "{}", "Window not found"},
                                           MissingCase{"set_always_on_top", R"({"onTop":true})",
                                                       "Window not found"},
                                           MissingCase{"is_always_on_top", "{}", "Window not found"}));

struct FailureCase {
  const char* command;
  const char* args;
  const char* error;
};

class ShellFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ShellFailure, CarriesTheShellText) {
  TestContext t;
  register_window_commands(t.registry, t.context);
  t.window.fail_with("no display");
  const auto& c = GetParam();
  EXPECT_EQ(t.error(c.command, Json::parse(c.args)), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellFailure,
    ::testing::Values(FailureCase{"resize_window", R"({"width":1,"height":2})", "no display"},
                      FailureCase{"get_window_size", "{}", "no display"},
                      FailureCase{"start_dragging", "{}", "no display"},
                      FailureCase{"set_window_position", R"({"x":1,"y":2})", "no display"},
                      FailureCase{"get_window_position", "{}", "no display"},
                      FailureCase{"set_always_on_top", R"({"onTop":true})", "Failed to set always on top: no display"},
                      FailureCase{"is_always_on_top", "{}", "Failed to get always on top state: no display"}));

}  // namespace
}  // namespace quorvin::commands
