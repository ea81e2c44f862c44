/*
 * Checks the messages passed between the page and the shell. Command messages are parsed into a
 * name and arguments, and results go back as an object with either ok or error. Shell messages are
 * handled directly, changing the window or opening an address through a callback, and their
 * failures come back as error replies. Outgoing JSON is written as ASCII, and only https addresses
 * may be opened.
 */
#include "shell/bridge_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/recording_window_host.h"

namespace quorvin::shell {
namespace {

TEST(ParseCommandMessage, ReadsNameAndArguments) {
  auto call = parse_command_message(Json::parse(R"({"cmd":"get_session","args":{"sessionId":"a"}})"));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->cmd, "get_session");
  EXPECT_EQ(call->args, Json::parse(R"({"sessionId":"a"})"));
}

// Absent arguments are still a valid call; null keeps them distinct from an empty object.
TEST(ParseCommandMessage, MissingArgumentsAreNull) {
  auto call = parse_command_message(Json::parse(R"({"cmd":"generate_uuid"})"));
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->args.is_null());
}

TEST(ParseCommandMessage, RejectsMessagesWithoutAStringName) {
  // All five texts are valid JSON but the wrong shape: a bare string, an array, no cmd, a numeric
  // cmd and null.
  for (const char* text : {R"("get_user")", R"([1,2])", R"({"args":{}})", R"({"cmd":7})", "null"}) {
    auto call = parse_command_message(Json::parse(text));
    EXPECT_FALSE(call) << text;
    // error() may be read only when there is no value, hence the guard after a non-fatal check.
    if (!call) {
      EXPECT_NE(call.error().find("Malformed command message"), std::string::npos) << text;
    }
  }
}

TEST(ReplyFor, WrapsValuesAndErrors) {
  EXPECT_EQ(reply_for(Result(Json::array({320, 80}))), Json::parse(R"({"ok":[320,80]})"));
  EXPECT_EQ(reply_for(Result(nullptr)), Json::parse(R"({"ok":null})"));
  EXPECT_EQ(reply_for(fail("Window not found")), Json::parse(R"({"error":"Window not found"})"));
}

TEST(ToWire, EscapesNonAsciiAndSurvivesInvalidUtf8) {
  EXPECT_EQ(to_wire(Json("caf\xc3\xa9 \xe2\x80\xa8")), R"("caf\u00e9 \u2028")");
  // A stray byte from a foreign window title must not throw on the way to the page.
  EXPECT_NO_THROW(to_wire(Json(std::string("bad \xff byte"))));
}

TEST(IsHttpsUrl, AcceptsOnlyAbsoluteHttpsAddressesWithAHost) {
  struct Case {
    const char* url;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"https://twitter.com/intent/tweet?text=Hi%20there", true},
      {"HTTPS://www.linkedin.com/sharing/share-offsite/?url=x", true},
      {"http://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"quorvin://app/index.html", false},
      {"https://", false},
      {"https:/no-host", false},
      {"//example.com", false},
      {"not a url", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_https_url(c.url), c.ok) << c.url;
}

// Gives each test a recording window and an opener that only notes addresses, so no browser is
// started.
class ShellMessage : public ::testing::Test {
 protected:
  // The opener notes the address before it looks at open_error, so a failed launch is recorded as
  // well. open_error is read at call time and can be set at any point before handle().
  Json handle(const char* text) {
    return handle_shell_message(Json::parse(text), &window, [this](const std::string& url) -> Status {
      opened.push_back(url);
      if (open_error) return fail(*open_error);
      return {};
    });
  }

  testing::RecordingWindowHost window;
  std::vector<std::string> opened;
  std::optional<std::string> open_error;
};

TEST_F(ShellMessage, SetsAlwaysOnTop) {
  EXPECT_EQ(handle(R"({"op":"setAlwaysOnTop","onTop":false})"), Json::parse(R"({"ok":null})"));
  EXPECT_FALSE(window.state().always_on_top);
  EXPECT_EQ(handle(R"({"op":"setAlwaysOnTop","onTop":true})"), Json::parse(R"({"ok":null})"));
  EXPECT_TRUE(window.state().always_on_top);
}

TEST_F(ShellMessage, AlwaysOnTopErrors) {
  // A string is not taken as a boolean, and the message names the operation and the field.
  EXPECT_EQ(handle(R"({"op":"setAlwaysOnTop","onTop":"yes"})")["error"], "setAlwaysOnTop: \"onTop\" must be a boolean");
  window.fail_with("no window manager");
  EXPECT_EQ(handle(R"({"op":"setAlwaysOnTop","onTop":true})")["error"],
            "Failed to set always on top: no window manager");
  // Calls the handler directly because the fixture always passes its window; a null window has to
  // give an error reply.
  Json reply = handle_shell_message(Json::parse(R"({"op":"setAlwaysOnTop","onTop":true})"), nullptr,
                                    [](const std::string&) -> Status { return {}; });
  EXPECT_EQ(reply["error"], "Window not found");
}

TEST_F(ShellMessage, OpensHttpsAddressesOnly) {
  EXPECT_EQ(handle(R"({"op":"openExternal","url":"https://x.com/intent/tweet?text=a"})"),
            Json::parse(R"({"ok":null})"));
  EXPECT_EQ(handle(R"({"op":"openExternal","url":"http://x.com"})")["error"],
            "Refusing to open a non-https address: http://x.com");
  EXPECT_EQ(handle(R"({"op":"openExternal","url":"file:///etc/passwd"})")["error"],
            "Refusing to open a non-https address: file:///etc/passwd");
  EXPECT_EQ(handle(R"({"op":"openExternal"})")["error"], "openExternal: \"url\" must be a string");
  // Holds just the first address, which shows that the refused ones never reached the opener.
  EXPECT_EQ(opened, std::vector<std::string>{"https://x.com/intent/tweet?text=a"});
}

TEST_F(ShellMessage, ReportsAFailedLaunch) {
  open_error = "no default browser";
  EXPECT_EQ(handle(R"({"op":"openExternal","url":"https://example.com"})")["error"],
            "Failed to open https://example.com: no default browser");
}

// The shape is checked in steps, each with its own message: first that the message is an object,
// then that op is a string, then that the operation is known.
TEST_F(ShellMessage, RejectsUnknownAndMalformedOperations) {
  EXPECT_EQ(handle(R"({"op":"close"})")["error"], "Unknown shell operation: close");
  EXPECT_EQ(handle(R"({"onTop":true})")["error"], "Malformed shell message: \"op\" must be a string");
  EXPECT_EQ(handle(R"([])")["error"], "Malformed shell message: expected an object");
}

}  // namespace
}  // namespace quorvin::shell
