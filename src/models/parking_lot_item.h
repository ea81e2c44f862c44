#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.h"
#include "models/json_fields.h"

namespace quorvin::models {

enum class ParkingLotStatus { Open, Completed, Deleted };
enum class ItemStatus { New, InProgress, Done };
enum class ItemCategory { Task, Idea, Reminder, Distraction };
enum class ItemAction { NextSession, Keep, Delete };

inline constexpr std::array<EnumText<ParkingLotStatus>, 3> kParkingLotStatusTexts{
    {{ParkingLotStatus::Open, "OPEN"}, {ParkingLotStatus::Completed, "COMPLETED"}, {ParkingLotStatus::Deleted, "DELETED"}}};
inline constexpr std::array<EnumText<ItemStatus>, 3> kItemStatusTexts{
    {{ItemStatus::New, "new"}, {ItemStatus::InProgress, "in-progress"}, {ItemStatus::Done, "done"}}};
inline constexpr std::array<EnumText<ItemCategory>, 4> kItemCategoryTexts{{{ItemCategory::Task, "task"},
                                                                            {ItemCategory::Idea, "idea"},
                                                                            {ItemCategory::Reminder, "reminder"},
                                                                            {ItemCategory::Distraction, "distraction"}}};
inline constexpr std::array<EnumText<ItemAction>, 3> kItemActionTexts{
    {{ItemAction::NextSession, "next-session"}, {ItemAction::Keep, "keep"}, {ItemAction::Delete, "delete"}}};

inline std::string_view to_text(ParkingLotStatus v) { return enum_text(kParkingLotStatusTexts, v); }
inline std::string_view to_text(ItemStatus v) { return enum_text(kItemStatusTexts, v); }
inline std::string_view to_text(ItemCategory v) { return enum_text(kItemCategoryTexts, v); }
inline std::string_view to_text(ItemAction v) { return enum_text(kItemActionTexts, v); }

// Tolerant readings of stored texts (defaults: OPEN, new, task, next-session).
ParkingLotStatus parking_lot_status_from_column(std::string_view text);
ItemStatus item_status_from_column(std::string_view text);
ItemCategory item_category_from_column(std::string_view text);
ItemAction item_action_from_column(std::string_view text);

void to_json(Json& j, ParkingLotStatus v);
void from_json(const Json& j, ParkingLotStatus& v);
void to_json(Json& j, ItemStatus v);
void from_json(const Json& j, ItemStatus& v);
void to_json(Json& j, ItemCategory v);
void from_json(const Json& j, ItemCategory& v);
void to_json(Json& j, ItemAction v);
void from_json(const Json& j, ItemAction& v);

struct ParkingLotItem {
  std::string id;
  std::string text;
  std::int64_t timestamp = 0;
  ParkingLotStatus status = ParkingLotStatus::Open;
  std::optional<ItemStatus> item_status;
  std::optional<ItemCategory> category;
  std::vector<std::string> tags;
  std::optional<ItemAction> action;
  std::optional<std::string> session_id;
  std::optional<std::string> resolved_at;
  bool operator==(const ParkingLotItem&) const = default;
};

// Values to change; an absent (or null) one keeps the stored value, so an
// update never clears a value back to null.
struct ParkingLotItemUpdate {
  std::optional<std::string> text;
  std::optional<ParkingLotStatus> status;
  std::optional<ItemStatus> item_status;
  std::optional<ItemCategory> category;
  std::optional<std::vector<std::string>> tags;
  std::optional<ItemAction> action;
  std::optional<std::string> session_id;
  std::optional<std::string> resolved_at;
};

// A freshly captured thought: open, new, untagged, tied to nothing.
ParkingLotItem new_parking_lot_item(std::string id, std::string text, std::int64_t now_ms);

void apply(ParkingLotItem& item, const ParkingLotItemUpdate& update);

void to_json(Json& j, const ParkingLotItem& v);
void from_json(const Json& j, ParkingLotItem& v);
void from_json(const Json& j, ParkingLotItemUpdate& v);

}  // namespace quorvin::models
