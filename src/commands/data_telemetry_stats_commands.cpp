/*
 * Saves a session's telemetry stats and reads back its stats and its events, all by the session id
 * the page sends. Each handler reads its arguments first, then makes one store call under the
 * database lock. Events are only read by these commands, not written.
 */
#include "commands/data_command_support.h"
#include "models/session_telemetry_stats.h"
#include "storage/telemetry_stats_store.h"

namespace quorvin::commands::data {

using bridge::Args;
using bridge::ArgType;

void register_telemetry_stats_commands(bridge::CommandRegistry& registry, AppContext& context) {
  registry.add("save_telemetry_stats", {{"sessionId", ArgType::String}, {"stats", ArgType::Object}},
               [&context](const Args& args) -> Result {
                 const std::string id = args.string("sessionId");
                 auto stats = args.decode<models::SessionTelemetryStats>("stats");
                 // Stats that do not decode are refused here, before the lock, so what is stored
                 // for the session stays as it was.
                 if (!stats) return fail(stats.error());
                 return with_database(context, [&](storage::Database& db) {
                   return to_result(storage::save_session_stats(db, id, *stats));
                 });
               });

  registry.add("get_telemetry_stats", {{"sessionId", ArgType::String}}, [&context](const Args& args) -> Result {
    const std::string id = args.string("sessionId");
    return with_database(context,
                         [&](storage::Database& db) { return to_result(storage::get_session_stats(db, id)); });
  });

  registry.add("get_telemetry_events", {{"sessionId", ArgType::String}}, [&context](const Args& args) -> Result {
    // The lambda below may capture this local by reference because with_database runs it before
    // returning; work that ran later would need its own copy.
    const std::string id = args.string("sessionId");
    return with_database(context,
                         [&](storage::Database& db) { return to_result(storage::get_session_events(db, id)); });
  });
}

}  // namespace quorvin::commands::data
