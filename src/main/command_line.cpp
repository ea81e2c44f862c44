/*
 * Turns the words after the program name into one Command or a usage error. The first word is
 * looked up in table(), and the reader of the matching entry fills in the Command from the
 * remaining words; usage_text prints the same entries, so help and parser stay in step. Two
 * predicates then tell the caller which actions the running program answers and which may start
 * it. Nothing here prints or starts anything itself.
 */
#include "main/command_line.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <sstream>

namespace quorvin::cli {

namespace {

using Args = std::vector<std::string>;
// Reads the arguments after the command word into `command`; answers an error
// message, or nothing when they are fine.
using ArgumentReader = std::function<std::optional<std::string>(const Args& after, Command& command)>;

// One row holds what the parser matches, what the help shows and how the arguments are read. The
// views point at string literals, so they stay valid for the whole run.
struct Entry {
  // "status" or "--capture"; the first spelling is the one listed.
  std::vector<std::string_view> spellings;
  Action action;
  std::string_view synopsis;
  std::string_view description;
  ArgumentReader read;
};

// Only these six ASCII blanks are cut, and only at the ends. Comparing characters directly leaves
// the bytes of UTF-8 text alone, and a text of blanks becomes empty, which callers refuse.
std::string trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::optional<std::string> no_arguments(std::string_view word, const Args& after) {
  if (after.empty()) return std::nullopt;
  return std::string(word) + " takes no arguments (got \"" + after.front() + "\")";
}

// The flags may come in any order, and repeating one changes nothing.
std::optional<std::string> read_status(const Args& after, Command& command) {
  for (const auto& arg : after) {
    if (arg == "--json") command.json = true;
    else if (arg == "--follow") command.follow = true;
    else return "status: unknown option \"" + arg + "\" (expected --json or --follow)";
  }
  return std::nullopt;
}

// The number must fill the whole text: "25" gives 25, while "25m", " 25", "+25" and a value too
// large for int give nothing. "-5" does parse, so the range is left to the caller.
std::optional<int> whole_number(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

// Takes both "--mode flow" and "--mode=flow". When an option is repeated, the last valid value
// wins, but an invalid one ends the reading at once.
std::optional<std::string> read_start(const Args& after, Command& command) {
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::string& option = after[i];
    std::string value;
    std::string name = option;
    // The split is at the first equals sign, so "--intention=a=b" keeps "a=b" as its value. The
    // name is not checked here; an unknown one falls through to the last branch below.
    if (auto equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = option.substr(0, equals);
      value = option.substr(equals + 1);
    } else if (option == "--mode" || option == "--minutes" || option == "--intention") {
      // The next word is the value even if it looks like an option: "--intention --mode" sets the
      // intention to "--mode". Advancing the index keeps that word from being read again as an
      // option.
      if (i + 1 >= after.size()) return "start: " + option + " needs a value";
      value = after[++i];
    } else {
      return "start: unknown option \"" + option + "\" (expected --mode, --minutes or --intention)";
    }
    if (name == "--mode") {
      // People type modes in any case; the wizard names them capitalised.
      std::string lower = value;
      // The parameter is an unsigned char because tolower is undefined for negative values, which
      // a plain char may hold in non-ASCII text.
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower == "zen") command.mode = "Zen";
      else if (lower == "flow") command.mode = "Flow";
      else if (lower == "legend") command.mode = "Legend";
      else return "start: --mode must be Zen, Flow or Legend (got \"" + value + "\")";
    } else if (name == "--minutes") {
      auto minutes = whole_number(value);
      // The empty case is tested first, so the number is read only when there is one. 25 passes;
      // 27 fails because 27 % 5 is 2, and 95 fails because it is above 90.
      if (!minutes || *minutes < kMinMinutes || *minutes > kMaxMinutes || *minutes % kMinutesStep != 0) {
        return "start: --minutes must be a whole number from " + std::to_string(kMinMinutes) + " to " +
               std::to_string(kMaxMinutes) + " in steps of " + std::to_string(kMinutesStep) + " (got \"" + value +
               "\")";
      }
      command.minutes = minutes;
    } else if (name == "--intention") {
      std::string intention = trim(value);
      // Catches "--intention=" as well as a value made only of blanks.
      if (intention.empty()) return "start: --intention needs a text";
      command.intention = intention;
    } else {
      return "start: unknown option \"" + name + "\" (expected --mode, --minutes or --intention)";
    }
  }
  return std::nullopt;
}

// Without quotes the shell splits the thought, so park call the bank arrives as three arguments
// and is refused rather than joined. A single argument that starts with dashes is taken as the
// thought.
std::optional<std::string> read_park(const Args& after, Command& command) {
  if (after.empty()) return "park needs the thought to park, in quotes: quorvin park \"call the bank\"";
  if (after.size() > 1) {
    return "park takes one thought; put it in quotes (got " + std::to_string(after.size()) + " arguments)";
  }
  command.text = trim(after.front());
  if (command.text.empty()) return "park: the thought is empty";
  return std::nullopt;
}

// Built on the first call and then shared. No spelling occurs twice, so the order of rows matters
// only for the help text.
const std::vector<Entry>& table() {
  static const std::vector<Entry> entries = {
      {{"status"}, Action::Status, "status [--json] [--follow]",
       "print what Quorvin is doing: idle, calibrate today, or the session's mode, clock and\n"
       "bandwidth; --json prints it as one JSON object (see the README); --follow prints a\n"
       "new line on every change, at most once a second, until interrupted",
       read_status},
      {{"show"}, Action::Show, "show", "show the bar and raise it",
       [](const Args& after, Command&) { return no_arguments("show", after); }},
      {{"start"}, Action::Start, "start [--mode Zen|Flow|Legend] [--minutes N] [--intention TEXT]",
       "open the session setup, filled in with what is given; you still confirm the start", read_start},
      {{"park"}, Action::Park, "park \"TEXT\"", "add a thought to the parking lot without showing anything",
       read_park},
      {{"--capture"}, Action::Capture, "--capture",
       "open the parking lot's input in the running Quorvin (bind it to a key in your desktop's\n"
       "keyboard settings)",
       [](const Args& after, Command&) { return no_arguments("--capture", after); }},
      {{"--install-browser-companion"}, Action::InstallBrowserCompanion,
       "--install-browser-companion [--user-data-dir DIR]...",
       "tell Chromium, Google Chrome, Brave, Microsoft Edge and Firefox where the browser\n"
       "companion's host is, and print where the extension to load into them is; with\n"
       "--user-data-dir DIR also for a Chromium-family browser started with its own\n"
       "--user-data-dir DIR (repeatable)",
       [](const Args& after, Command& command) -> std::optional<std::string> {
         // The companion's installer reads and checks its own options.
         command.rest = after;
         // Nothing is refused here, so a mistake in these options does not show up as a usage
         // error of this parser.
         return std::nullopt;
       }},
      {{"--install-gnome-extension"}, Action::InstallGnomeExtension, "--install-gnome-extension",
       "install Quorvin's GNOME Shell extension for you and enable it (GNOME loads it the next\n"
       "time you log in); on GNOME, Quorvin sees the window in front through it",
       [](const Args& after, Command&) { return no_arguments("--install-gnome-extension", after); }},
      {{"--help", "-h"}, Action::Help, "--help", "show this text",
       [](const Args&, Command&) -> std::optional<std::string> { return std::nullopt; }},
  };
  return entries;
}

}  // namespace

tl::expected<Command, UsageError> parse_command_line(const std::vector<std::string>& args) {
  Command command;
  if (args.empty()) return command;
  // --help anywhere wins, as people add it to whatever they were typing.
  if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; })) {
    // This comes before the lookup, so "status --bogus --help" gives the help and not an error.
    // The table's own help row therefore serves the usage text only.
    command.action = Action::Help;
    return command;
  }
  const std::string& word = args.front();
  for (const Entry& entry : table()) {
    if (std::find(entry.spellings.begin(), entry.spellings.end(), word) == entry.spellings.end()) continue;
    command.action = entry.action;
    Args after(args.begin() + 1, args.end());
    // The half-filled command is dropped on an error; the caller gets only the message.
    if (auto error = entry.read(after, command)) return tl::unexpected(UsageError{*error});
    return command;
  }
  // WebDriver starts the test builds' program with --automation, which the
  // window reads for itself; to the command line it is an ordinary start.
  if (word == "--automation" && args.size() == 1) return command;
  // The test for an empty word must come first, as front() on an empty string is undefined. An
  // empty argument is reported as an unknown command.
  if (!word.empty() && word.front() == '-') return tl::unexpected(UsageError{"unknown option \"" + word + "\""});
  return tl::unexpected(UsageError{"unknown command \"" + word + "\""});
}

bool answered_by_running_program(Action action) {
  switch (action) {
    case Action::Status:
    case Action::Show:
    case Action::Start:
    case Action::Park:
    case Action::Capture:
      return true;
    // Run, Help and both installers end up here, and so does a new action until it is given a case
    // above.
    default:
      return false;
  }
}

// Run gives false too, so a caller must treat a plain start separately.
bool starts_program(Action action) { return answered_by_running_program(action) && action != Action::Status; }

std::string usage_text() {
  std::ostringstream out;
  out << "Usage: quorvin\n";
  for (const Entry& entry : table()) out << "       quorvin " << entry.synopsis << "\n";
  out << "\nWithout arguments, starts Quorvin (it needs a display), or shows the bar of the one\n"
         "that runs. The commands are answered by the running Quorvin; all but status start it\n"
         "when it is not running. Wrong arguments end with status 2.\n\n";
  for (const Entry& entry : table()) {
    out << "  " << entry.synopsis << "\n";
    // Splitting at the line breaks in the description lets each line get the same indent.
    std::istringstream lines{std::string(entry.description)};
    for (std::string line; std::getline(lines, line);) out << "      " << line << "\n";
  }
  return out.str();
}

}  // namespace quorvin::cli
