#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/window_host.h"

namespace quorvin::testing {

// A window that records what it was asked to do. The scale factor turns
// logical sizes into the physical ones reads return; `fail_with` makes every
// operation fail with that text.
class RecordingWindowHost final : public WindowHost {
 public:
  struct State {
    double width = 320, height = 80, x = 1400, y = 80;
    double scale = 1;
    bool always_on_top = true;
    bool shadow = true;
    int drags = 0;
    std::vector<std::pair<double, double>> resizes;
    std::vector<std::string> scripts;
    std::optional<std::string> fail_with;
  };

  WindowResult<void> set_size(double width, double height) override;
  WindowResult<std::pair<double, double>> outer_size() override;
  WindowResult<void> set_position(double x, double y) override;
  WindowResult<std::pair<double, double>> outer_position() override;
  WindowResult<void> set_always_on_top(bool on_top) override;
  WindowResult<bool> is_always_on_top() override;
  WindowResult<void> set_shadow(bool enabled) override;
  WindowResult<void> start_dragging() override;
  WindowResult<void> eval_script(const std::string& script) override;

  State state() const;
  void set_scale(double scale);
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  State state_;
};

}  // namespace quorvin::testing
