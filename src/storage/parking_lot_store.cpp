/*
 * Moves parking lot items between one SQLite table and ParkingLotItem values. One column list and
 * one row reader serve the SELECTs, and one binder serves both the INSERT and the UPDATE, so
 * column order is a contract they share. An update reads the stored item, applies the changes in
 * memory and writes the row back. A RowError raised while reading a row is caught by the function
 * that stepped the statement and returned as error text.
 */
#include "storage/parking_lot_store.h"

#include "storage/row_reader.h"
#include "storage/run_statement.h"

namespace quorvin::storage {

using models::ParkingLotItem;

namespace {

// The order matters: read_item picks columns by position, 0 for id up to 9 for resolved_at. A
// column added or moved here must be changed there too.
constexpr const char* kColumns =
    "id, text, timestamp, status, item_status, category, tags, action, session_id, resolved_at";

// Throws RowError when a required column is NULL or a value has the wrong type, so callers wrap it
// in a try block. Optional columns that hold NULL leave their field empty.
ParkingLotItem read_item(const Statement& stmt) {
  RowReader r(stmt);
  ParkingLotItem item;
  item.id = r.text(0);
  item.text = r.text(1);
  item.timestamp = r.int64(2);
  item.status = models::parking_lot_status_from_column(r.text(3));
  if (auto v = r.optional_text(4)) item.item_status = models::item_status_from_column(*v);
  if (auto v = r.optional_text(5)) item.category = models::item_category_from_column(*v);
  // Tags are a list column like the session lists: NULL or unreadable text is no tags.
  item.tags = models::string_list_from_column(r.optional_text(6));
  if (auto v = r.optional_text(7)) item.action = models::item_action_from_column(*v);
  item.session_id = r.optional_text(8);
  item.resolved_at = r.optional_text(9);
  return item;
}

// Turns an optional enum into optional column text, so that an absent value stays absent and
// read_item finds it empty again.
template <class E>
std::optional<std::string> enum_column(const std::optional<E>& value) {
  if (!value) return std::nullopt;
  return std::string(models::to_text(*value));
}

// Binds the ten columns in table order to ?1..?10.
void bind_item(Statement& stmt, const ParkingLotItem& item, const std::string& tags) {
  stmt.bind(1, item.id)
      .bind(2, item.text)
      .bind(3, item.timestamp)
      .bind(4, models::to_text(item.status))
      .bind(5, enum_column(item.item_status))
      .bind(6, enum_column(item.category))
      .bind(7, tags)
      .bind(8, enum_column(item.action))
      .bind(9, item.session_id)
      .bind(10, item.resolved_at);
}

// `where` is pasted into the SQL unescaped, so it must be fixed text like the literals passed
// below. One unreadable row fails the whole call, and the rows gathered before it are dropped.
tl::expected<std::vector<ParkingLotItem>, std::string> list_items(Database& db, const char* where,
                                                                 const char* query_error) {
  auto stmt = db.prepare(std::string("SELECT ") + kColumns + " FROM parking_lot_items WHERE " + where +
                         " ORDER BY timestamp DESC");
  if (!stmt) return fail("Failed to prepare statement: " + stmt.error());
  std::vector<ParkingLotItem> items;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(query_error + row.error());
    if (!*row) break;
    try {
      items.push_back(read_item(*stmt));
    } catch (const RowError& e) {
      return fail(std::string("Failed to read parking lot item: ") + e.what());
    }
  }
  return items;
}

}  // namespace

Status add_parking_lot_item(Database& db, const ParkingLotItem& item) {
  // Serialising first means that a tag with invalid UTF-8 fails the call before any statement is
  // prepared.
  auto tags = to_json_text([&] { return Json(item.tags).dump(); });
  if (!tags) return fail(tags.error());
  auto stmt = db.prepare(
      "INSERT INTO parking_lot_items (id, text, timestamp, status, item_status, category, tags, action, "
      "session_id, resolved_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  if (!stmt) return fail("Failed to add parking lot item: " + stmt.error());
  bind_item(*stmt, item, *tags);
  if (auto done = stmt->run(); !done) return fail("Failed to add parking lot item: " + done.error());
  return {};
}

Status update_parking_lot_item(Database& db, const std::string& id, const models::ParkingLotItemUpdate& update) {
  ParkingLotItem item;
  {
    // The item is copied out inside this block, so the SELECT statement is gone before the UPDATE
    // is prepared.
    auto stmt = db.prepare(std::string("SELECT ") + kColumns + " FROM parking_lot_items WHERE id = ?1");
    if (!stmt) return fail("Failed to get parking lot item: " + stmt.error());
    stmt->bind(1, id);
    auto row = stmt->step();
    if (!row) return fail("Failed to get parking lot item: " + row.error());
    if (!*row) return fail("Parking lot item not found: " + id);
    try {
      item = read_item(*stmt);
    } catch (const RowError& e) {
      return fail(std::string("Failed to get parking lot item: ") + e.what());
    }
  }

  models::apply(item, update);
  auto tags = to_json_text([&] { return Json(item.tags).dump(); });
  if (!tags) return fail(tags.error());

  // Explicit parameter numbers keep ?1 as the id although it comes last in the text, which lets
  // bind_item serve this statement and the INSERT alike.
  auto stmt = db.prepare(
      "UPDATE parking_lot_items SET text = ?2, timestamp = ?3, status = ?4, item_status = ?5, category = ?6, "
      "tags = ?7, action = ?8, session_id = ?9, resolved_at = ?10 WHERE id = ?1");
  if (!stmt) return fail("Failed to update parking lot item: " + stmt.error());
  bind_item(*stmt, item, *tags);
  if (auto done = stmt->run(); !done) return fail("Failed to update parking lot item: " + done.error());
  // SQLite counts a matched row even when its values stay the same, so zero means that no row has
  // this id any more.
  if (db.changes() == 0) return fail("Parking lot item not found: " + id);
  return {};
}

tl::expected<std::vector<ParkingLotItem>, std::string> get_active_parking_lot_items(Database& db) {
  return list_items(db, "status = 'OPEN'", "Failed to query parking lot items: ");
}

tl::expected<std::vector<ParkingLotItem>, std::string> get_next_session_items(Database& db) {
  return list_items(db, "status = 'OPEN' AND action = 'next-session'", "Failed to query next session items: ");
}

// Unlike the update, this does not look at the change count, so deleting an unknown id succeeds.
Status delete_parking_lot_item(Database& db, const std::string& id) {
  auto stmt = db.prepare("DELETE FROM parking_lot_items WHERE id = ?1");
  if (!stmt) return fail("Failed to delete parking lot item: " + stmt.error());
  stmt->bind(1, id);
  if (auto done = stmt->run(); !done) return fail("Failed to delete parking lot item: " + done.error());
  return {};
}

Status delete_all_parking_lot_items(Database& db) {
  return run_statement(db, "DELETE FROM parking_lot_items", "Failed to delete all parking lot items: ");
}

}  // namespace quorvin::storage
