/*
 * Lets the page size, move, drag and pin the window found under the name "main". Each handler
 * keeps only a reference to the window directory and looks the window up on every call, so a
 * window that appears after registration is found. Errors from the window host come back as failed
 * results, and a null result means success.
 */
#include <string>
#include <utility>

#include "commands/commands.h"

namespace quorvin::commands {

namespace {

using bridge::ArgType;
using bridge::Args;

constexpr const char* kWindowNotFound = "Window not found";

// The page gets a bare array without field names, so the order counts: the pair {800, 600} goes
// out as [800.0, 600.0].
Json pair_json(const std::pair<double, double>& value) { return Json::array({value.first, value.second}); }

}  // namespace

void register_window_commands(bridge::CommandRegistry& registry, AppContext& context) {
  // The handlers capture this reference and so refer to the host's directory itself, not to a
  // local of this function. They stay valid after it returns, as long as the directory lives.
  WindowDirectory& windows = context.windows;

  // Writes without a window succeed and do nothing: the page may ask for a
  // size before the shell has created the window. Reads have nothing to
  // report and fail instead.
  registry.add("resize_window", {{"width", ArgType::Number}, {"height", ArgType::Number}},
               [&windows](const Args& args) -> Result {
                 WindowHost* window = windows.find("main");
                 if (window == nullptr) return nullptr;
                 if (auto done = window->set_size(args.number("width"), args.number("height")); !done) {
                   return fail(done.error());
                 }
                 return nullptr;
               });

  registry.add("get_window_size", {}, [&windows](const Args&) -> Result {
    WindowHost* window = windows.find("main");
    if (window == nullptr) return fail(kWindowNotFound);
    auto size = window->outer_size();
    if (!size) return fail(size.error());
    return pair_json(*size);
  });

  registry.add("start_dragging", {}, [&windows](const Args&) -> Result {
    WindowHost* window = windows.find("main");
    if (window == nullptr) return nullptr;
    if (auto done = window->start_dragging(); !done) return fail(done.error());
    return nullptr;
  });

  registry.add("set_window_position", {{"x", ArgType::Number}, {"y", ArgType::Number}},
               [&windows](const Args& args) -> Result {
                 WindowHost* window = windows.find("main");
                 if (window == nullptr) return nullptr;
                 if (auto done = window->set_position(args.number("x"), args.number("y")); !done) {
                   return fail(done.error());
                 }
                 return nullptr;
               });

  registry.add("get_window_position", {}, [&windows](const Args&) -> Result {
    WindowHost* window = windows.find("main");
    if (window == nullptr) return fail(kWindowNotFound);
    auto position = window->outer_position();
    if (!position) return fail(position.error());
    return pair_json(*position);
  });

  registry.add("set_always_on_top", {{"onTop", ArgType::Boolean}}, [&windows](const Args& args) -> Result {
    WindowHost* window = windows.find("main");
    // Unlike the writes above, this one fails without a window, so the caller does not take the
    // pin as set.
    if (window == nullptr) return fail(kWindowNotFound);
    if (auto done = window->set_always_on_top(args.boolean("onTop")); !done) {
      return fail("Failed to set always on top: " + done.error());
    }
    return nullptr;
  });

  registry.add("is_always_on_top", {}, [&windows](const Args&) -> Result {
    WindowHost* window = windows.find("main");
    if (window == nullptr) return fail(kWindowNotFound);
    auto on_top = window->is_always_on_top();
    // This tests whether the query failed, not the state: a window that is not on top is a
    // successful answer of false.
    if (!on_top) return fail("Failed to get always on top state: " + on_top.error());
    return *on_top;
  });
}

}  // namespace quorvin::commands
