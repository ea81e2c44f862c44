/*
 * Checks parse_command_line with two tables: lines that must become a given command, and lines
 * that must be refused with status 2 and a helpful message. Both tables share name_of for stable
 * test names and quoted for readable failures. Two plain tests then cover which actions a running
 * program answers or has to be started for, and that the help text mentions the commands. A new
 * command usually needs a row in the tables, a place in the action lists and its synopsis in the
 * help test.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace quorvin::cli {
namespace {

// The defaults describe a command without options, so a row names only what differs. Rows are
// filled by position, however, so reaching a late field such as text means spelling out the ones
// before it.
struct Accepted {
  std::vector<std::string> args;
  Action action;
  bool json = false;
  bool follow = false;
  std::optional<std::string> mode = std::nullopt;
  std::optional<int> minutes = std::nullopt;
  std::optional<std::string> intention = std::nullopt;
  std::string text = "";
  std::vector<std::string> rest = {};
};

// The arguments as a test name: ctest discovers the tests by name, so the name must be the
// same on every run (the default prints the parameter's bytes, pointers included).
std::string name_of(const std::vector<std::string>& args, std::size_t index) {
  // The index keeps names apart even if two lines look alike once their punctuation is replaced.
  // The third accepted row, "--help", becomes "case2___help": one underscore as separator and two
  // for the dashes.
  std::string name = "case" + std::to_string(index);
  for (const auto& arg : args) {
    name += "_";
    for (char c : arg) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

// The quotes keep blank arguments and the borders between words visible, as in quorvin 'park' '
// '.
std::string quoted(const std::vector<std::string>& args) {
  std::string text = "quorvin";
  for (const auto& arg : args) text += " '" + arg + "'";
  return text;
}

void PrintTo(const Accepted& c, std::ostream* os) { *os << quoted(c.args); }

class AcceptedCommandLine : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedCommandLine, ParsesToItsCommand) {
  const Accepted& expected = GetParam();
  auto parsed = parse_command_line(expected.args);
  // Stops here on a refusal, since the comparisons below read the parsed value.
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->action, expected.action);
  EXPECT_EQ(parsed->json, expected.json);
  EXPECT_EQ(parsed->follow, expected.follow);
  // Every field is compared in every row, including those left at their defaults, so an option
  // that sets something it should not is noticed.
  EXPECT_EQ(parsed->mode, expected.mode);
  EXPECT_EQ(parsed->minutes, expected.minutes);
  EXPECT_EQ(parsed->intention, expected.intention);
  EXPECT_EQ(parsed->text, expected.text);
  EXPECT_EQ(parsed->rest, expected.rest);
}

// The rows also fix how values are tidied. A mode matches in any case and comes back in its one
// spelling, so LEGEND gives "Legend"; intention and thought lose their outer blanks; "--mode=X"
// equals "--mode X"; 5 and 90 minutes are both allowed. Arguments after
// --install-browser-companion are passed on untouched in rest, except that --help still wins.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, AcceptedCommandLine,
    ::testing::Values(
        Accepted{{}, Action::Run},
        // What WebDriver starts the test builds with: an ordinary run.
        Accepted{{"--automation"}, Action::Run},
        Accepted{{"--help"}, Action::Help},
        Accepted{{"-h"}, Action::Help},
        // Asked for help in the middle of typing a command: the help, not an error.
        Accepted{{"start", "--mode", "--help"}, Action::Help},
        Accepted{{"status"}, Action::Status},
        Accepted{{"status", "--json"}, Action::Status, true},
        Accepted{{"status", "--follow"}, Action::Status, false, true},
        Accepted{{"status", "--follow", "--json"}, Action::Status, true, true},
        Accepted{{"show"}, Action::Show},
        Accepted{{"start"}, Action::Start},
        Accepted{{"start", "--mode", "flow", "--minutes", "45", "--intention", "  write the report "},
                 Action::Start, false, false, "Flow", 45, "write the report"},
        Accepted{{"start", "--mode=LEGEND", "--minutes=90"}, Action::Start, false, false, "Legend", 90},
        Accepted{{"start", "--minutes", "5"}, Action::Start, false, false, std::nullopt, 5},
        Accepted{{"park", "  call the bank  "}, Action::Park, false, false, std::nullopt, std::nullopt,
                 std::nullopt, "call the bank"},
        Accepted{{"--capture"}, Action::Capture},
        Accepted{{"--install-browser-companion", "--user-data-dir", "/tmp/x"}, Action::InstallBrowserCompanion,
                 false, false, std::nullopt, std::nullopt, std::nullopt, "", {"--user-data-dir", "/tmp/x"}},
        Accepted{{"--install-browser-companion", "--help"}, Action::Help},
        Accepted{{"--install-gnome-extension"}, Action::InstallGnomeExtension}),
    [](const auto& info) { return name_of(info.param.args, info.index); });

struct Refused {
  std::vector<std::string> args;
  // A part of the message a person needs to see to fix the line.
  std::string says;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << quoted(c.args); }

class RefusedCommandLine : public ::testing::TestWithParam<Refused> {};

// The message is searched for a fragment only, so its surrounding wording can change without
// breaking the table.
TEST_P(RefusedCommandLine, ExitsWithStatusTwoAndSaysWhy) {
  auto parsed = parse_command_line(GetParam().args);
  ASSERT_FALSE(parsed) << "accepted";
  EXPECT_EQ(parsed.error().exit_status, 2);
  EXPECT_NE(parsed.error().message.find(GetParam().says), std::string::npos) << parsed.error().message;
}

// The minutes rows each break one rule: 0 and 95 are multiples of 5 but out of range, 12 is in
// range but no multiple, and "25min" and "-5" already fail as whole numbers. For "--colour=red"
// the message names the option without its value.
INSTANTIATE_TEST_SUITE_P(
    WrongArguments, RefusedCommandLine,
    ::testing::Values(Refused{{"stats"}, "unknown command \"stats\""},
                      Refused{{"--verbose"}, "unknown option \"--verbose\""},
                      Refused{{"status", "--yaml"}, "status: unknown option \"--yaml\""},
                      Refused{{"status", "now"}, "status: unknown option \"now\""},
                      Refused{{"show", "now"}, "show takes no arguments"},
                      Refused{{"--capture", "x"}, "--capture takes no arguments"},
                      Refused{{"--install-gnome-extension", "now"}, "--install-gnome-extension takes no arguments"},
                      Refused{{"park"}, "park needs the thought"},
                      Refused{{"park", "   "}, "the thought is empty"},
                      Refused{{"park", "call", "the", "bank"}, "put it in quotes"},
                      Refused{{"start", "--mode"}, "--mode needs a value"},
                      Refused{{"start", "--mode", "deep"}, "--mode must be Zen, Flow or Legend"},
                      Refused{{"start", "--minutes", "0"}, "from 5 to 90 in steps of 5"},
                      Refused{{"start", "--minutes", "95"}, "from 5 to 90"},
                      Refused{{"start", "--minutes", "12"}, "in steps of 5"},
                      Refused{{"start", "--minutes", "25min"}, "whole number"},
                      Refused{{"start", "--minutes", "-5"}, "whole number"},
                      Refused{{"start", "--intention", " "}, "--intention needs a text"},
                      Refused{{"start", "--length", "25"}, "start: unknown option \"--length\""},
                      Refused{{"start", "--colour=red"}, "start: unknown option \"--colour\""}),
    [](const auto& info) { return name_of(info.param.args, info.index); });

// The two questions are separate. A command may need the running program without being allowed to
// start it: asking for the status must not launch anything.
TEST(CommandLine, TheRunningProgramAnswersTheCommandsAndOnlyStatusNeverStartsIt) {
  for (Action action : {Action::Status, Action::Show, Action::Start, Action::Park, Action::Capture}) {
    EXPECT_TRUE(answered_by_running_program(action));
    EXPECT_EQ(starts_program(action), action != Action::Status);
  }
  // Run is false for both as well, so starts_program does not tell whether this call itself
  // becomes the program; it concerns only commands meant for a running one.
  for (Action action : {Action::Run, Action::Help, Action::InstallBrowserCompanion, Action::InstallGnomeExtension}) {
    EXPECT_FALSE(answered_by_running_program(action));
    EXPECT_FALSE(starts_program(action));
  }
}

TEST(CommandLine, HelpListsEveryCommand) {
  const std::string help = usage_text();
  for (const char* synopsis :
       {"quorvin status [--json] [--follow]", "quorvin show", "quorvin start [--mode Zen|Flow|Legend] [--minutes N]",
        "quorvin park \"TEXT\"", "quorvin --capture", "quorvin --install-browser-companion", "quorvin --install-gnome-extension",
        "quorvin --help"}) {
    // The synopses must appear literally, so renaming an option or changing its placeholder in the
    // help fails here.
    EXPECT_NE(help.find(synopsis), std::string::npos) << synopsis << "\n" << help;
  }
}

}  // namespace
}  // namespace quorvin::cli
