#pragma once

#include <string>
#include <vector>

#include "bridge/result.h"
#include "models/parking_lot_item.h"
#include "storage/database.h"

namespace quorvin::storage {

// A plain insert: an existing id fails.
Status add_parking_lot_item(Database& db, const models::ParkingLotItem& item);

// Applies the present values of `update` to the stored item; an unknown id
// is "Parking lot item not found: <id>".
Status update_parking_lot_item(Database& db, const std::string& id, const models::ParkingLotItemUpdate& update);

// Open items, newest first.
tl::expected<std::vector<models::ParkingLotItem>, std::string> get_active_parking_lot_items(Database& db);

// Open items marked for the next session, newest first.
tl::expected<std::vector<models::ParkingLotItem>, std::string> get_next_session_items(Database& db);

Status delete_parking_lot_item(Database& db, const std::string& id);

Status delete_all_parking_lot_items(Database& db);

}  // namespace quorvin::storage
