/*
 * Saves sessions and reads them back, singly or as a list. Saving and single reads answer through
 * to_result while the database lock is held. The list instead fetches its records under the lock
 * and then writes the JSON text itself after releasing it.
 */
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

  // Years of sessions are megabytes: written as text, not built as a value first.
  registry.add_text(
      "get_all_sessions", {{"startDate", ArgType::OptionalString}, {"endDate", ArgType::OptionalString}},
      [&context](const Args& args) -> tl::expected<bridge::JsonText, std::string> {
        const auto start = args.optional_string("startDate");
        const auto end = args.optional_string("endDate");
        // This inner function limits the lock: guard is released on return, so other commands need
        // not wait while the text is built.
        auto sessions = [&]() -> tl::expected<std::vector<models::SessionRecord>, std::string> {
          auto guard = context.app_state.lock();
          if (!guard) return fail(bridge::kPoisonedLock);
          return storage::get_all_sessions(**guard, start, end);
        }();
        if (!sessions) return fail(sessions.error());
        bridge::JsonText out;
        // The size is only an estimate that avoids repeated growth: 1000 sessions reserve
        // 1,200,002 bytes, the last two for the brackets. Longer records simply make the string
        // grow.
        out.text.reserve(sessions->size() * 1200 + 2);
        out.text += '[';
        for (std::size_t i = 0; i < sessions->size(); ++i) {
          // The comma goes before each record but the first, so no sessions give [] and two give
          // [a,b].
          if (i) out.text += ',';
          models::append_json(out.text, (*sessions)[i]);
        }
        out.text += ']';
        return out;
      });
}

}  // namespace quorvin::commands::data
