/*
 * Checks the registry that finds a command by name, tests the arguments against the declared types
 * and then runs the handler. Whatever goes wrong during a call, be it an unknown name, a bad
 * argument or an exception from the handler, comes back as an error text instead of being thrown.
 * Most of the contract is a table run against one sample registry, whose handlers count their runs
 * in an integer owned by the test. Separate tests cover duplicate names, commands that answer in
 * text, the async mark and decoding into records.
 */
#include "bridge/command_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvin::bridge {
namespace {

// A registry with one command per argument type, each echoing what it got,
// so the contract can be checked as a table.
CommandRegistry make_registry(int& calls) {
  CommandRegistry registry;
  // The handlers keep a reference to calls, so the caller's integer must outlive the registry.
  // They read arguments without checking them, because invoke has already refused any call that
  // does not fit the declared types.
  registry.add("get_session", {{"sessionId", ArgType::String}}, [&calls](const Args& args) -> Result {
    ++calls;
    return args.string("sessionId");
  });
  registry.add("get_all_sessions", {{"startDate", ArgType::OptionalString}, {"endDate", ArgType::OptionalString}},
               [&calls](const Args& args) -> Result {
                 ++calls;
                 Json out = Json::array();
                 // An absent key and an explicit null both arrive as an empty optional. Either is
                 // written back as null, so the answer keeps its two positions.
                 out.push_back(args.optional_string("startDate") ? Json(*args.optional_string("startDate")) : Json());
                 out.push_back(args.optional_string("endDate") ? Json(*args.optional_string("endDate")) : Json());
                 return out;
               });
  registry.add("resize_window", {{"width", ArgType::Number}, {"height", ArgType::Number}},
               [&calls](const Args& args) -> Result {
                 ++calls;
                 return Json::array({args.number("width"), args.number("height")});
               });
  registry.add("get_recent_unlocked_badges", {{"limit", ArgType::Integer}}, [&calls](const Args& args) -> Result {
    ++calls;
    return args.integer("limit");
  });
  registry.add("set_always_on_top", {{"onTop", ArgType::Boolean}}, [&calls](const Args& args) -> Result {
    ++calls;
    return args.boolean("onTop");
  });
  // The async mark does not change what invoke does: the table gets the answer from this command
  // directly, as from the others.
  registry.add("start_telemetry_monitor", {{"whitelistedApps", ArgType::StringArray}},
               [&calls](const Args& args) -> Result {
                 ++calls;
                 return args.strings("whitelistedApps").size();
               },
               Dispatch::Async);
  registry.add("save_session", {{"session", ArgType::Object}}, [&calls](const Args& args) -> Result {
    ++calls;
    return args.object("session").size();
  });
  // This handler does run before it fails, but it leaves calls alone, because the table expects a
  // count of 0 for each error row.
  registry.add("explode", {}, [](const Args&) -> Result { throw std::runtime_error("kaboom"); });
  return registry;
}

// One row of the contract. Exactly one of expected and error_contains is set, and a null expected
// selects the error branch of the test.
struct Case {
  const char* name;
  const char* command;
  const char* args;
  const char* expected;        // JSON of the value, or nullptr when an error is expected
  const char* error_contains;  // substring of the error
};

class RegistryContract : public ::testing::TestWithParam<Case> {};

TEST_P(RegistryContract, AnswersAsTheContractSays) {
  const Case& c = GetParam();
  int calls = 0;
  CommandRegistry registry = make_registry(calls);
  Result result = registry.invoke(c.command, Json::parse(c.args));
  if (c.expected != nullptr) {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, Json::parse(c.expected));
    // Catches a handler that is skipped or run twice, which the answer alone would not show.
    EXPECT_EQ(calls, 1);
  } else {
    ASSERT_FALSE(result.has_value()) << result->dump();
    EXPECT_NE(result.error().find(c.error_contains), std::string::npos) << result.error();
    EXPECT_EQ(calls, 0) << "the handler must not run";
  }
}

// Some rows mark limits. The largest unsigned 64-bit number is lowered to 9223372036854775807, the
// largest signed one, while 5.5 is refused rather than rounded. Null in place of the arguments
// means none were given, but an array is refused. The case names become test names, so they must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistryContract,
    ::testing::Values(
        Case{"string", "get_session", R"({"sessionId":"abc"})", R"("abc")", nullptr},
        Case{"extra_keys_ignored", "get_session", R"({"sessionId":"abc","extra":1})", R"("abc")", nullptr},
        Case{"missing_key_names_command_and_key", "get_session", R"({})", nullptr,
             "invalid args `sessionId` for command `get_session`"},
        Case{"number_for_string", "get_session", R"({"sessionId":5})", nullptr, "`sessionId`"},
        Case{"null_for_required_string", "get_session", R"({"sessionId":null})", nullptr, "`sessionId`"},
        Case{"case_sensitive_name", "Get_Session", R"({"sessionId":"a"})", nullptr,
             "command Get_Session not found"},
        Case{"unknown_name", "get_sessions", R"({})", nullptr, "command get_sessions not found"},
        Case{"optional_absent", "get_all_sessions", R"({})", R"([null,null])", nullptr},
        Case{"optional_null", "get_all_sessions", R"({"startDate":null,"endDate":"2025-01-02"})",
             R"([null,"2025-01-02"])", nullptr},
        Case{"optional_wrong_type", "get_all_sessions", R"({"startDate":3})", nullptr, "`startDate`"},
        Case{"integer_accepts_number_for_number", "resize_window", R"({"width":320,"height":80.5})",
             R"([320.0,80.5])", nullptr},
        Case{"string_for_number", "resize_window", R"({"width":"320","height":80})", nullptr, "`width`"},
        Case{"integer", "get_recent_unlocked_badges", R"({"limit":5})", "5", nullptr},
        Case{"fraction_for_integer", "get_recent_unlocked_badges", R"({"limit":5.5})", nullptr, "`limit`"},
        Case{"huge_unsigned_saturates", "get_recent_unlocked_badges", R"({"limit":18446744073709551615})",
             "9223372036854775807", nullptr},
        Case{"boolean", "set_always_on_top", R"({"onTop":false})", "false", nullptr},
        Case{"number_for_boolean", "set_always_on_top", R"({"onTop":0})", nullptr, "`onTop`"},
        Case{"string_array", "start_telemetry_monitor", R"({"whitelistedApps":["a","b"]})", "2", nullptr},
        Case{"mixed_array", "start_telemetry_monitor", R"({"whitelistedApps":["a",1]})", nullptr,
             "`whitelistedApps`"},
        Case{"object", "save_session", R"({"session":{"id":"x"}})", "1", nullptr},
        Case{"array_for_object", "save_session", R"({"session":[1]})", nullptr, "`session`"},
        Case{"null_arguments_mean_none", "get_all_sessions", "null", R"([null,null])", nullptr},
        Case{"non_object_arguments", "get_all_sessions", R"([1,2])", nullptr, "get_all_sessions"},
        Case{"stray_exception", "explode", R"({})", nullptr, "kaboom"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A name registered twice is a programming mistake, so it throws at registration, whereas a
// failing call returns an error.
TEST(CommandRegistry, RefusesADuplicateName) {
  CommandRegistry registry;
  registry.add("x", {}, [](const Args&) -> Result { return nullptr; });
  EXPECT_THROW(registry.add("x", {}, [](const Args&) -> Result { return nullptr; }), std::logic_error);
}

// A command that writes its answer as text is checked like any other; the
// bridges get the text untouched, callers in-process a parsed value.
TEST(CommandRegistry, TextCommandsAreCheckedLikeAnyOtherAndAnswerTheirText) {
  CommandRegistry registry;
  registry.add_text("count_to", {{"n", ArgType::Integer}}, [](const Args& args) -> tl::expected<JsonText, std::string> {
    const std::int64_t n = args.integer("n");
    // The two failures are reported differently: a returned error reaches the caller word for
    // word, while an exception gets the command name in front, as in "count_to failed: too far".
    if (n < 0) return fail("negative");
    if (n > 100) throw std::runtime_error("too far");
    std::string text = "[";
    // The comma goes before each number but the first, so n = 3 gives [1,2,3] and n = 0 gives the
    // valid empty array [].
    for (std::int64_t i = 1; i <= n; ++i) text += (i > 1 ? "," : "") + std::to_string(i);
    return JsonText{text + "]"};
  });
  // Text commands and value commands share one set of names, so a clash between the two kinds is
  // refused as well.
  EXPECT_THROW(registry.add("count_to", {}, [](const Args&) -> Result { return Json(nullptr); }), std::logic_error);

  auto answer = registry.invoke_answer("count_to", {{"n", 3}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // std::get throws if the variant holds the other alternative, so the kind of answer is settled
  // first.
  ASSERT_TRUE(std::holds_alternative<JsonText>(*answer));
  EXPECT_EQ(std::get<JsonText>(*answer).text, "[1,2,3]");
  EXPECT_EQ(registry.invoke("count_to", {{"n", 3}}), Json::parse("[1,2,3]"));

  // The expected text is built with argument_error, so this check follows any change to the common
  // wording.
  EXPECT_EQ(registry.invoke("count_to", Json::object()).error(),
            argument_error("count_to", "n", "missing required key n"));
  EXPECT_EQ(registry.invoke_answer("count_to", {{"n", -1}}).error(), "negative");
  EXPECT_EQ(registry.invoke_answer("count_to", {{"n", 101}}).error(), "count_to failed: too far");

  // Value commands answer values through the same door.
  registry.add("two", {}, [](const Args&) -> Result { return Json(2); });
  auto two = registry.invoke_answer("two", Json());
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(std::get<Json>(*two), Json(2));
}

// An unknown name simply counts as not async, so a caller can ask before knowing whether the
// command exists.
TEST(CommandRegistry, KnowsWhichCommandsAreAsync) {
  int calls = 0;
  CommandRegistry registry = make_registry(calls);
  EXPECT_TRUE(registry.is_async("start_telemetry_monitor"));
  EXPECT_FALSE(registry.is_async("get_session"));
  EXPECT_FALSE(registry.is_async("no_such_command"));
}

struct Record {
  std::string mode;
};

// The JSON library finds this function by argument-dependent lookup, so it must stay in the same
// namespace as Record. It signals bad data by throwing, both for a missing mode and for an unknown
// one.
void from_json(const Json& j, Record& r) {
  r.mode = j.at("mode").get<std::string>();
  if (r.mode != "Zen" && r.mode != "Flow") throw std::invalid_argument("unknown mode " + r.mode);
}

TEST(CommandRegistry, RecordThatDoesNotDecodeIsAnArgumentError) {
  CommandRegistry registry;
  registry.add("save", {{"data", ArgType::Object}}, [](const Args& args) -> Result {
    auto record = args.decode<Record>("data");
    // decode turns the exception from from_json into an error text, which the handler has to pass
    // on itself.
    if (!record) return fail(record.error());
    return record->mode;
  });
  EXPECT_EQ(*registry.invoke("save", Json::parse(R"({"data":{"mode":"Zen"}})")), "Zen");
  // This value passes the declared type check, since it is an object; it is refused only once the
  // handler decodes it.
  auto bad = registry.invoke("save", Json::parse(R"({"data":{"mode":"Turbo"}})"));
  ASSERT_FALSE(bad.has_value());
  // rfind with position 0 tests only for a prefix. The message names both command and key,
  // although the handler gave decode nothing but the key.
  EXPECT_EQ(bad.error().rfind("invalid args `data` for command `save`: ", 0), 0u) << bad.error();
  EXPECT_NE(bad.error().find("Turbo"), std::string::npos);
}

}  // namespace
}  // namespace quorvin::bridge
