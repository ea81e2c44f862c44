/*
 * Lets the page save, load and clear calibration through three commands, each making one store
 * call under the database lock. A save decodes its object before locking, so a malformed one is
 * refused without touching the database. The handlers keep a reference to the context and read its
 * clock on every call.
 */
#include "commands/data_command_support.h"
#include "models/calibration_data.h"
#include "storage/calibration_store.h"

namespace quorvin::commands::data {

using bridge::Args;
using bridge::ArgType;

void register_calibration_commands(bridge::CommandRegistry& registry, AppContext& context) {
  registry.add("save_calibration", {{"data", ArgType::Object}}, [&context](const Args& args) -> Result {
    auto data = args.decode<models::CalibrationData>("data");
    if (!data) return fail(data.error());
    return with_database(context, [&](storage::Database& db) {
      return to_result(storage::save_calibration(db, *data, context.clock.now_ms()));
    });
  });

  // Load and clear work on today's workday, which starts at 05:00 local time.
  registry.add("load_calibration", {}, [&context](const Args&) -> Result {
    return with_database(context, [&](storage::Database& db) {
      // The date is worked out afresh per call: at 04:59 this still asks for the previous day's
      // calibration, from 05:00 for the new day's.
      return to_result(storage::load_calibration(db, workday_date(context.clock.local_now())));
    });
  });

  registry.add("clear_calibration", {}, [&context](const Args&) -> Result {
    return with_database(context, [&](storage::Database& db) {
      return to_result(storage::clear_calibration(db, workday_date(context.clock.local_now())));
    });
  });
}

}  // namespace quorvin::commands::data
