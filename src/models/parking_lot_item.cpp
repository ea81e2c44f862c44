#include "models/parking_lot_item.h"

namespace quorvin::models {

ParkingLotStatus parking_lot_status_from_column(std::string_view text) {
  return enum_from_text(kParkingLotStatusTexts, text).value_or(ParkingLotStatus::Open);
}

ItemStatus item_status_from_column(std::string_view text) {
  return enum_from_text(kItemStatusTexts, text).value_or(ItemStatus::New);
}

ItemCategory item_category_from_column(std::string_view text) {
  return enum_from_text(kItemCategoryTexts, text).value_or(ItemCategory::Task);
}

ItemAction item_action_from_column(std::string_view text) {
  return enum_from_text(kItemActionTexts, text).value_or(ItemAction::NextSession);
}

void to_json(Json& j, ParkingLotStatus v) { j = to_text(v); }
void from_json(const Json& j, ParkingLotStatus& v) {
  v = enum_from_json(kParkingLotStatusTexts, j, "ParkingLotStatus");
}
void to_json(Json& j, ItemStatus v) { j = to_text(v); }
void from_json(const Json& j, ItemStatus& v) { v = enum_from_json(kItemStatusTexts, j, "ItemStatus"); }
void to_json(Json& j, ItemCategory v) { j = to_text(v); }
void from_json(const Json& j, ItemCategory& v) { v = enum_from_json(kItemCategoryTexts, j, "ItemCategory"); }
void to_json(Json& j, ItemAction v) { j = to_text(v); }
void from_json(const Json& j, ItemAction& v) { v = enum_from_json(kItemActionTexts, j, "ItemAction"); }

ParkingLotItem new_parking_lot_item(std::string id, std::string text, std::int64_t now_ms) {
  ParkingLotItem item;
  item.id = std::move(id);
  item.text = std::move(text);
  item.timestamp = now_ms;
  item.status = ParkingLotStatus::Open;
  item.item_status = ItemStatus::New;
  return item;
}

void apply(ParkingLotItem& item, const ParkingLotItemUpdate& update) {
  if (update.text) item.text = *update.text;
  if (update.status) item.status = *update.status;
  if (update.item_status) item.item_status = update.item_status;
  if (update.category) item.category = update.category;
  if (update.tags) item.tags = *update.tags;
  if (update.action) item.action = update.action;
  if (update.session_id) item.session_id = update.session_id;
  if (update.resolved_at) item.resolved_at = update.resolved_at;
}

void to_json(Json& j, const ParkingLotItem& v) {
  j = object_of(10);
  j["id"] = v.id;
  j["text"] = v.text;
  j["timestamp"] = v.timestamp;
  j["status"] = to_text(v.status);
  j["itemStatus"] = enum_or_null(v.item_status);
  j["category"] = enum_or_null(v.category);
  j["tags"] = v.tags;
  j["action"] = enum_or_null(v.action);
  j["sessionId"] = or_null(v.session_id);
  j["resolvedAt"] = or_null(v.resolved_at);
}

void from_json(const Json& j, ParkingLotItem& v) {
  fields::require_object(j, "ParkingLotItem");
  v.id = fields::required_string(j, "id");
  v.text = fields::required_string(j, "text");
  v.timestamp = fields::required_int64(j, "timestamp");
  from_json(fields::required(j, "status"), v.status);
  v.item_status = optional_enum<ItemStatus>(j, "itemStatus");
  v.category = optional_enum<ItemCategory>(j, "category");
  v.tags = fields::required_strings(j, "tags");
  v.action = optional_enum<ItemAction>(j, "action");
  v.session_id = fields::optional_string(j, "sessionId");
  v.resolved_at = fields::optional_string(j, "resolvedAt");
}

void from_json(const Json& j, ParkingLotItemUpdate& v) {
  fields::require_object(j, "ParkingLotItemUpdate");
  v.text = fields::optional_string(j, "text");
  v.status = optional_enum<ParkingLotStatus>(j, "status");
  v.item_status = optional_enum<ItemStatus>(j, "itemStatus");
  v.category = optional_enum<ItemCategory>(j, "category");
  v.tags = fields::optional_strings(j, "tags");
  v.action = optional_enum<ItemAction>(j, "action");
  v.session_id = fields::optional_string(j, "sessionId");
  v.resolved_at = fields::optional_string(j, "resolvedAt");
}

}  // namespace quorvin::models
