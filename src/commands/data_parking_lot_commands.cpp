/*
 * Adds, updates, lists and deletes parking lot items for the page, with one store call per command
 * under the database lock. Arguments are read and decoded before the lock is taken, so an update
 * that does not decode never reaches the store. Answers go through to_result, except when adding,
 * where the handler builds the answer itself.
 */
#include "commands/data_command_support.h"
#include "models/parking_lot_item.h"
#include "storage/parking_lot_store.h"
#include "support/uuid.h"

namespace quorvin::commands::data {

using bridge::Args;
using bridge::ArgType;

void register_parking_lot_commands(bridge::CommandRegistry& registry, AppContext& context) {
  registry.add("add_parking_lot_item", {{"text", ArgType::String}}, [&context](const Args& args) -> Result {
    // The id and the time are set here, not by the page, and before the lock, which is then held
    // for the store call alone.
    auto item = models::new_parking_lot_item(new_uuid(), args.string("text"), context.clock.now_ms());
    return with_database(context, [&](storage::Database& db) -> Result {
      if (auto done = storage::add_parking_lot_item(db, item); !done) return fail(done.error());
      // The page sent only the text, so it gets the whole item back and learns the id that later
      // update and delete calls need.
      return Json(item);
    });
  });

  registry.add("update_parking_lot_item", {{"id", ArgType::String}, {"updates", ArgType::Object}},
               [&context](const Args& args) -> Result {
                 const std::string id = args.string("id");
                 auto updates = args.decode<models::ParkingLotItemUpdate>("updates");
                 if (!updates) return fail(updates.error());
                 return with_database(context, [&](storage::Database& db) {
                   return to_result(storage::update_parking_lot_item(db, id, *updates));
                 });
               });

  registry.add("get_active_parking_lot_items", {}, [&context](const Args&) -> Result {
    return with_database(context,
                         [&](storage::Database& db) { return to_result(storage::get_active_parking_lot_items(db)); });
  });

  registry.add("get_next_session_items", {}, [&context](const Args&) -> Result {
    return with_database(context,
                         [&](storage::Database& db) { return to_result(storage::get_next_session_items(db)); });
  });

  registry.add("delete_parking_lot_item", {{"id", ArgType::String}}, [&context](const Args& args) -> Result {
    const std::string id = args.string("id");
    return with_database(context,
                         [&](storage::Database& db) { return to_result(storage::delete_parking_lot_item(db, id)); });
  });
}

}  // namespace quorvin::commands::data
