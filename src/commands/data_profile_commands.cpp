/*
 * Registers the commands for session reflections, the user's details and recovery data. Handlers
 * that take an object decode it first and answer a decoding error without locking; the store call
 * then runs under the database lock, and to_result turns its outcome into the answer. Reflections
 * are looked up by session id, while user and recovery data are read without any key.
 */
#include "commands/data_command_support.h"
#include "models/recovery_data.h"
#include "models/reflection_object.h"
#include "models/user_data.h"
#include "storage/recovery_store.h"
#include "storage/reflection_store.h"
#include "storage/user_store.h"

namespace quorvin::commands::data {

using bridge::Args;
using bridge::ArgType;

namespace {

void register_reflection_commands(bridge::CommandRegistry& registry, AppContext& context) {
  registry.add("save_reflection", {{"reflection", ArgType::Object}}, [&context](const Args& args) -> Result {
    auto reflection = args.decode<models::ReflectionObject>("reflection");
    if (!reflection) return fail(reflection.error());
    return with_database(context,
                         [&](storage::Database& db) { return to_result(storage::save_reflection(db, *reflection)); });
  });

  registry.add("get_reflection", {{"sessionId", ArgType::String}}, [&context](const Args& args) -> Result {
    const std::string id = args.string("sessionId");
    return with_database(context, [&](storage::Database& db) -> Result {
      auto found = storage::get_reflection(db, id);
      // The answer carries the time of this call as created_at, whatever the store returned; only
      // the fetched copy changes and nothing is written back. Both checks are needed, as found may
      // hold an error or an empty optional, and neither has a record to write to.
      if (found && found->has_value()) (*found)->created_at = models::rfc3339_utc_trimmed(context.clock.now_ms());
      // Still handles all three outcomes: a store error fails the command, no reflection answers
      // null, and a found one is sent with the time set above.
      return to_result(found);
    });
  });
}

void register_user_commands(bridge::CommandRegistry& registry, AppContext& context) {
  registry.add("save_user",
               {{"email", ArgType::OptionalString},
                {"firstName", ArgType::OptionalString},
                {"operatorName", ArgType::OptionalString},
                {"defaultMode", ArgType::OptionalString}},
               [&context](const Args& args) -> Result {
                 // The values are matched to fields by position and all four have the same type,
                 // so swapping two would still compile and could store a first name as the
                 // operator name.
                 models::UserDataUpdate update{args.optional_string("email"), args.optional_string("firstName"),
                                               args.optional_string("operatorName"),
                                               args.optional_string("defaultMode")};
                 return with_database(context,
                                      [&](storage::Database& db) { return to_result(storage::save_user(db, update)); });
               });

  registry.add("get_user", {}, [&context](const Args&) -> Result {
    return with_database(context, [&](storage::Database& db) { return to_result(storage::get_user(db)); });
  });
}

void register_recovery_commands(bridge::CommandRegistry& registry, AppContext& context) {
  registry.add("save_recovery_data", {{"data", ArgType::Object}}, [&context](const Args& args) -> Result {
    auto data = args.decode<models::RecoveryData>("data");
    if (!data) return fail(data.error());
    return with_database(context,
                         [&](storage::Database& db) { return to_result(storage::save_recovery_data(db, *data)); });
  });

  registry.add("get_recovery_data", {}, [&context](const Args&) -> Result {
    return with_database(context, [&](storage::Database& db) { return to_result(storage::get_recovery_data(db)); });
  });

  // The same store function is a step of reset_all_data, so a change to what it deletes also
  // changes the full reset.
  registry.add("clear_recovery_data", {}, [&context](const Args&) -> Result {
    return with_database(context,
                         [&](storage::Database& db) { return to_result(storage::clear_recovery_data(db)); });
  });
}

}  // namespace

// The three functions above are local to this file, so a new group of commands added here is
// registered only once it is called from this function.
void register_profile_commands(bridge::CommandRegistry& registry, AppContext& context) {
  register_reflection_commands(registry, context);
  register_user_commands(registry, context);
  register_recovery_commands(registry, context);
}

}  // namespace quorvin::commands::data
