#include "testing/recording_window_host.h"

namespace quorvin::testing {

namespace {
tl::unexpected<std::string> failure(const std::string& text) { return tl::unexpected<std::string>(text); }
}  // namespace

WindowResult<void> RecordingWindowHost::set_size(double width, double height) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_.fail_with) return failure(*state_.fail_with);
  state_.width = width;
  state_.height = height;
  state_.resizes.emplace_back(width, height);
  return {};
}

WindowResult<std::pair<double, double>> RecordingWindowHost::outer_size() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_.fail_with) return failure(*state_.fail_with);
  return std::make_pair(state_.width * state_.scale, state_.height * state_.scale);
}

WindowResult<void> RecordingWindowHost::set_position(double x, double y) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_.fail_with) return failure(*state_.fail_with);
  state_.x = x;
  state_.y = y;
  return {};
}

WindowResult<std::pair<double, double>> RecordingWindowHost::outer_position() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_.fail_with) return failure(*state_.fail_with);
  return std::make_pair(state_.x * state_.scale, state_.y * state_.scale);
}

WindowResult<void> RecordingWindowHost::set_always_on_top(bool on_top) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_.fail_with) return failure(*state_.fail_with);
  state_.always_on_top = on_top;
  return {};
}

WindowResult<bool> RecordingWindowHost::is_always_on_top() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_.fail_with) return failure(*state_.fail_with);
  return state_.always_on_top;
}

WindowResult<void> RecordingWindowHost::set_shadow(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_.fail_with) return failure(*state_.fail_with);
  state_.shadow = enabled;
  return {};
}

WindowResult<void> RecordingWindowHost::start_dragging() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_.fail_with) return failure(*state_.fail_with);
  ++state_.drags;
  return {};
}

WindowResult<void> RecordingWindowHost::eval_script(const std::string& script) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_.fail_with) return failure(*state_.fail_with);
  state_.scripts.push_back(script);
  return {};
}

RecordingWindowHost::State RecordingWindowHost::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

void RecordingWindowHost::set_scale(double scale) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.scale = scale;
}

void RecordingWindowHost::fail_with(std::optional<std::string> error) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.fail_with = std::move(error);
}

}  // namespace quorvin::testing
