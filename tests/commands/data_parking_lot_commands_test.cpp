/*
 * Checks the parking lot commands from adding an item through updating and listing to deleting it.
 * Tests go through the registered commands and compare the JSON they answer; raw SQL is used where
 * a row must hold something the commands refuse to write, or where a session has to vanish.
 * Together they fix two different rules: input with an unlisted enumeration text is rejected,
 * while stored text of that kind is mostly read as a default. Items may point at a session, so a
 * test that links one saves the session first.
 */
#include <gtest/gtest.h>

#include <regex>

#include "commands/commands.h"
#include "commands/data_fixtures.h"
#include "testing/test_support.h"

namespace quorvin::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so SetUp registers the commands again and
// no items carry over between tests.
class ParkingLotCommands : public ::testing::Test {
 protected:
  void SetUp() override { commands::register_data_commands(t.registry, t.context); }
  Json add(const std::string& text) { return t.ok("add_parking_lot_item", {{"text", text}}); }
  void update(const Json& id, const Json& updates) {
    t.ok("update_parking_lot_item", {{"id", id}, {"updates", updates}});
  }
  // Keeps the order of the command's answer, so comparing the result checks the sorting as well as
  // the selection.
  std::vector<std::string> texts(const std::string& command) {
    std::vector<std::string> out;
    for (const auto& item : t.ok(command)) out.push_back(item.at("text").get<std::string>());
    return out;
  }
  TestContext t;
};

TEST_F(ParkingLotCommands, NewItemIsOpenNewUntaggedAndStamped) {
  // The extra 42 ms would be lost if the timestamp were cut to whole seconds, so the comparison
  // below would catch that.
  t.clock.set(utc_ms("2025-03-01T12:00:00") + 42);
  Json item = add("");
  // The pattern is a lowercase version 4 UUID: the third group starts with 4 and the fourth with
  // 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(item["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  Json expected = Json::object();
  // The id is random and so is taken from the answer; the remaining values are spelled out.
  expected["id"] = item["id"];
  expected["text"] = "";
  expected["timestamp"] = utc_ms("2025-03-01T12:00:00") + 42;
  expected["status"] = "OPEN";
  expected["itemStatus"] = "new";
  expected["category"] = nullptr;
  expected["tags"] = Json::array();
  expected["action"] = nullptr;
  expected["sessionId"] = nullptr;
  expected["resolvedAt"] = nullptr;
  EXPECT_EQ(item, expected);  // ordered: values and key order
  // The list has to return the same record that the add command answered, not a shortened one.
  EXPECT_EQ(t.ok("get_active_parking_lot_items"), Json::array({expected}));
}

TEST_F(ParkingLotCommands, TextIsKeptExactly) {
  // Leading and trailing blanks, a newline and a tab are included because trimming or normalising
  // the text would change them.
  const std::string text = "  Rappeler Zoë — 電話 📞\n\t\"quoted\" \\ ";
  Json item = add(text);
  EXPECT_EQ(item["text"], text);
  EXPECT_EQ(t.ok("get_active_parking_lot_items")[0]["text"], text);
}

TEST_F(ParkingLotCommands, UpdateSetsPresentValuesAndKeepsTheRest) {
  // The session has to be stored before sessionId can name it, or the foreign key rejects the
  // update.
  t.ok("save_session", {{"session", started_session("s1")}});
  Json item = add("idea");
  // Unknown keys are ignored without an error, and resolvedAt takes free text such as "later".
  update(item["id"], {{"category", "idea"}, {"tags", {"a", "ü"}}, {"action", "next-session"}, {"sessionId", "s1"},
                      {"resolvedAt", "later"}, {"itemStatus", "in-progress"}, {"unknown", 1}});
  // A null counts as absent: action stays "next-session" while the text changes. An update
  // therefore can't clear a value by sending null.
  update(item["id"], {{"action", nullptr}, {"text", "better idea"}});
  update(item["id"], Json::object());

  // This list selects on action, so finding the item here already shows that the null above did
  // not erase it.
  Json got = t.ok("get_next_session_items")[0];
  // Starts from the item as it was added, so id, timestamp and status are checked to be unchanged
  // too.
  Json expected = item;
  expected["text"] = "better idea";
  expected["itemStatus"] = "in-progress";
  expected["category"] = "idea";
  expected["tags"] = {"a", "ü"};
  expected["action"] = "next-session";
  expected["sessionId"] = "s1";
  expected["resolvedAt"] = "later";
  EXPECT_EQ(got, expected);
}

TEST_F(ParkingLotCommands, ListsSelectOpenItemsNewestFirst) {
  struct Step {
    const char* text;
    Json updates;
  };
  // Two things decide the lists. Status takes "done-next" and "deleted" off both; action then
  // leaves "open-next" and "open-next-2" for the next session list, while "open-keep" and
  // "open-plain" stay in the active list alone.
  const Step steps[] = {
      {"open-keep", {{"action", "keep"}}},
      {"open-next", {{"action", "next-session"}}},
      {"done-next", {{"action", "next-session"}, {"status", "COMPLETED"}}},
      {"deleted", {{"status", "DELETED"}}},
      {"open-plain", Json::object()},
      {"open-next-2", {{"action", "next-session"}}},
  };
  for (const auto& step : steps) {
    Json item = add(step.text);
    update(item["id"], step.updates);
    // Gives each item its own timestamp. With equal timestamps, newest first would not settle the
    // order expected below.
    t.clock.advance_ms(1000);
  }
  EXPECT_EQ(texts("get_active_parking_lot_items"),
            (std::vector<std::string>{"open-next-2", "open-plain", "open-next", "open-keep"}));
  EXPECT_EQ(texts("get_next_session_items"), (std::vector<std::string>{"open-next-2", "open-next"}));
}

TEST_F(ParkingLotCommands, CompletingAnItemTakesItOffBothLists) {
  Json item = add("carry over");
  update(item["id"], {{"action", "next-session"}});
  EXPECT_EQ(t.ok("get_next_session_items").size(), 1u);
  // The action is not part of this update, so the status alone has to take the item off the next
  // session list.
  update(item["id"], {{"status", "COMPLETED"}});
  EXPECT_TRUE(t.ok("get_active_parking_lot_items").empty());
  EXPECT_TRUE(t.ok("get_next_session_items").empty());
}

TEST_F(ParkingLotCommands, TimestampCannotBeChanged) {
  Json item = add("x");
  // Both keys are accepted but have no effect. Comparing the whole item shows that neither the id
  // nor the timestamp moved.
  update(item["id"], {{"timestamp", 5}, {"id", "other"}});
  EXPECT_EQ(t.ok("get_active_parking_lot_items")[0], item);
}

TEST_F(ParkingLotCommands, UnknownIdIsNotFound) {
  // The updates are empty, so the missing row is the one thing that can cause the error.
  EXPECT_EQ(t.error("update_parking_lot_item", {{"id", "missing"}, {"updates", Json::object()}}),
            "Parking lot item not found: missing");
}

TEST_F(ParkingLotCommands, SessionIdMustExist) {
  Json item = add("x");
  EXPECT_EQ(t.error("update_parking_lot_item", {{"id", item["id"]}, {"updates", {{"sessionId", "ghost"}}}}),
            "Failed to update parking lot item: FOREIGN KEY constraint failed");
  // The failed update must leave the item as it was, with sessionId still null.
  EXPECT_EQ(t.ok("get_active_parking_lot_items")[0], item);
}

TEST_F(ParkingLotCommands, EnumerationOutsideItsTableIsAnArgumentError) {
  Json item = add("x");
  // Matching is case-sensitive: "open" and "Idea" fail although "OPEN" and "idea" are valid. The
  // last two entries are wrong types, not enumeration texts, and get the same kind of error.
  const Json bad[] = {{{"status", "open"}}, {{"itemStatus", "doing"}}, {{"category", "Idea"}},
                      {{"action", "later"}}, {{"tags", {1}}}, {{"text", 3}}};
  for (const auto& updates : bad) {
    std::string error = t.error("update_parking_lot_item", {{"id", item["id"]}, {"updates", updates}});
    EXPECT_NE(error.find("invalid args `updates` for command `update_parking_lot_item`"), std::string::npos)
        << updates.dump() << " -> " << error;
  }
  // Compared after all the rejected updates, so a partial write by one of them would show here.
  EXPECT_EQ(t.ok("get_active_parking_lot_items")[0], item);
}

TEST_F(ParkingLotCommands, StoredTextsReadTolerantly) {
  struct Case {
    const char* column;
    const char* stored;
    const char* key;
    Json expected;
  };
  // Unlisted texts fall back to a default for their column: "NEW" reads as new, "Idea" as task,
  // "someday" as next-session. A tags text that isn't a list of strings reads as empty, and one
  // wrong element is enough: ["a", 2] does not keep "a".
  const Case cases[] = {
      {"item_status", "in-progress", "itemStatus", "in-progress"},
      {"item_status", "done", "itemStatus", "done"},
      {"item_status", "NEW", "itemStatus", "new"},
      {"category", "Idea", "category", "task"},
      {"category", "reminder", "category", "reminder"},
      {"category", "distraction", "category", "distraction"},
      {"action", "keep", "action", "keep"},
      {"action", "delete", "action", "delete"},
      {"action", "someday", "action", "next-session"},
      {"tags", "not json", "tags", Json::array()},
      {"tags", "[\"a\", 2]", "tags", Json::array()},
      {"tags", "[\"a\",\"b\"]", "tags", Json::array({"a", "b"})},
  };
  for (const auto& c : cases) {
    // Each round inserts the same id, so the previous row has to go first.
    t.exec("DELETE FROM parking_lot_items");
    t.exec(std::string("INSERT INTO parking_lot_items (id, text, timestamp, status, ") + c.column +
           ") VALUES ('i', 't', 1, 'OPEN', '" + c.stored + "')");
    Json items = t.ok("get_active_parking_lot_items");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0][c.key], c.expected) << c.column << "=" << c.stored;
  }
}

TEST_F(ParkingLotCommands, StoredStatusOutsideTheTableReadsOpenWhenRead) {
  // The lists filter on the stored text, so such a row shows only through an update.
  t.exec("INSERT INTO parking_lot_items (id, text, timestamp, status) VALUES ('i', 't', 1, 'Archived')");
  EXPECT_TRUE(t.ok("get_active_parking_lot_items").empty());
  // Even an empty update writes the row back. "Archived" is read as OPEN and stored that way,
  // after which the list's filter finds the item.
  update("i", Json::object());
  EXPECT_EQ(t.ok("get_active_parking_lot_items")[0]["status"], "OPEN");
}

TEST_F(ParkingLotCommands, OneBadRowFailsTheList) {
  add("fine");
  // "noon" is no number, so the timestamp can't be read. The good item is not returned on its own;
  // the command fails as a whole.
  t.exec("INSERT INTO parking_lot_items (id, text, timestamp, status) VALUES ('bad', 't', 'noon', 'OPEN')");
  std::string error = t.error("get_active_parking_lot_items");
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
  // detail after it open.
  EXPECT_EQ(error.rfind("Failed to read parking lot item: ", 0), 0u) << error;
}

TEST_F(ParkingLotCommands, DeleteRemovesOnlyThatItemAndUnknownIdSucceeds) {
  Json a = add("a");
  Json b = add("b");
  t.ok("delete_parking_lot_item", {{"id", a["id"]}});
  // Unlike an update, deleting an id that does not exist is no error.
  t.ok("delete_parking_lot_item", {{"id", "never"}});
  EXPECT_EQ(texts("get_active_parking_lot_items"), std::vector<std::string>{"b"});
}

TEST_F(ParkingLotCommands, DeletingTheSessionUnlinksItsItems) {
  t.ok("save_session", {{"session", started_session("s1")}});
  Json item = add("x");
  update(item["id"], {{"sessionId", "s1"}});
  // Deleted by SQL, so the unlinking comes from the schema's foreign key and not from a command.
  // The item itself survives with a null sessionId.
  t.exec("DELETE FROM sessions WHERE id = 's1'");
  EXPECT_TRUE(t.ok("get_active_parking_lot_items")[0]["sessionId"].is_null());
}

TEST_F(ParkingLotCommands, PoisonedLock) {
  t.poison();
  // The id "x" was never added, yet the expected answer is the lock text and not "not found": the
  // lock is taken before the row is looked up.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"add_parking_lot_item", {{"text", "x"}}},
      {"update_parking_lot_item", {{"id", "x"}, {"updates", Json::object()}}},
      {"get_active_parking_lot_items", Json::object()},
      {"get_next_session_items", Json::object()},
      {"delete_parking_lot_item", {{"id", "x"}}},
  };
  for (const auto& [command, args] : calls) {
    EXPECT_EQ(t.error(command, args), "poisoned lock: another task failed inside") << command;
  }
}

}  // namespace
}  // namespace quorvin::testing
