#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace quorvin {

template <class T>
using WindowResult = tl::expected<T, std::string>;

// The operations the program needs on its one window. Sizes and positions
// written are logical pixels; reads are physical pixels (the shell applies the
// screen's scale factor). Errors are the toolkit's own text.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual WindowResult<void> set_size(double width, double height) = 0;
  virtual WindowResult<std::pair<double, double>> outer_size() = 0;
  virtual WindowResult<void> set_position(double x, double y) = 0;
  virtual WindowResult<std::pair<double, double>> outer_position() = 0;
  virtual WindowResult<void> set_always_on_top(bool on_top) = 0;
  virtual WindowResult<bool> is_always_on_top() = 0;
  virtual WindowResult<void> set_shadow(bool enabled) = 0;
  virtual WindowResult<void> start_dragging() = 0;
  virtual WindowResult<void> eval_script(const std::string& script) = 0;
};

// Finds windows by label; the program has exactly one, "main".
class WindowDirectory {
 public:
  virtual ~WindowDirectory() = default;
  virtual WindowHost* find(const std::string& label) = 0;
};

// A directory that holds at most the one main window, set once the shell has
// created it.
class MainWindowDirectory final : public WindowDirectory {
 public:
  void set_main(WindowHost* window) { main_ = window; }
  WindowHost* find(const std::string& label) override { return label == "main" ? main_ : nullptr; }

 private:
  WindowHost* main_ = nullptr;
};

}  // namespace quorvin
