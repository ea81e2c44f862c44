#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "bridge/command_registry.h"
#include "bridge/guarded.h"
#include "context/app_context.h"

namespace quorvin::commands::data {

// Runs `work` with the database while holding AppState's lock for all of it.
// A lock poisoned by an earlier failed holder answers the data commands' text.
template <class F>
Result with_database(AppContext& context, F&& work) {
  auto guard = context.app_state.lock();
  if (!guard) return fail(bridge::kPoisonedLock);
  return std::forward<F>(work)(**guard);
}

// Store results as bridge answers.
inline Result to_result(const Status& done) {
  if (!done) return fail(done.error());
  return Json(nullptr);
}

template <class T>
Result to_result(const tl::expected<std::optional<T>, std::string>& found) {
  if (!found) return fail(found.error());
  if (!found->has_value()) return Json(nullptr);
  return Json(**found);
}

// Takes the list by value so its records are moved, not copied, into the answer.
template <class T>
Result to_result(tl::expected<std::vector<T>, std::string> list) {
  if (!list) return fail(list.error());
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(list->size());
  for (auto& element : *list) out.push_back(Json(std::move(element)));
  return out;
}

void register_session_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_calibration_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_profile_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_reset_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_parking_lot_commands(bridge::CommandRegistry& registry, AppContext& context);
void register_telemetry_stats_commands(bridge::CommandRegistry& registry, AppContext& context);

}  // namespace quorvin::commands::data
