#include "commands/data_command_support.h"
#include "models/session_record.h"
#include "storage/session_store.h"

namespace quorvin::commands::data {

using bridge::Args;
using bridge::ArgType;

void register_session_commands(bridge::CommandRegistry& registry, AppContext& context) {
  registry.add("save_session", {{"session", ArgType::Object}}, [&context](const Args& args) -> Result {
    auto session = args.decode<models::SessionRecord>("session");
    if (!session) return fail(session.error());
    return with_database(context, [&](storage::Database& db) { return to_result(storage::save_session(db, *session)); });
  });

  registry.add("get_session", {{"sessionId", ArgType::String}}, [&context](const Args& args) -> Result {
    const std::string id = args.string("sessionId");
    return with_database(context, [&](storage::Database& db) { return to_result(storage::get_session(db, id)); });
  });

  registry.add("get_all_sessions", {{"startDate", ArgType::OptionalString}, {"endDate", ArgType::OptionalString}},
               [&context](const Args& args) -> Result {
                 const auto start = args.optional_string("startDate");
                 const auto end = args.optional_string("endDate");
                 return with_database(context, [&](storage::Database& db) {
                   return to_result(storage::get_all_sessions(db, start, end));
                 });
               });
}

}  // namespace quorvin::commands::data
