#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/result.h"

namespace quorvin::bridge {

// The JSON shape an argument must have before its handler may run.
enum class ArgType {
  String,          // a JSON string
  OptionalString,  // a string, null or absent
  Number,          // any JSON number (64-bit float)
  Integer,         // a whole JSON number
  Boolean,
  StringArray,     // an array whose elements are all strings
  Object,          // a JSON object: a record the handler decodes
};

struct ArgSpec {
  std::string key;
  ArgType type;
};

enum class Dispatch { Sync, Async };

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);
std::string command_not_found(std::string_view command);

// The checked argument object handed to a handler: every declared key is
// present with the declared shape (optional strings may be absent).
class Args {
 public:
  Args(std::string_view command, const Json& object) : command_(command), object_(object) {}

  std::string string(const std::string& key) const;
  std::optional<std::string> optional_string(const std::string& key) const;
  double number(const std::string& key) const;
  std::int64_t integer(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::vector<std::string> strings(const std::string& key) const;
  const Json& object(const std::string& key) const;

  // Decodes a record argument with its from_json; a record that does not
  // convert (a wrong member type, an enumeration text outside its table) is the
  // bridge's argument error for that key, like any other mistyped argument.
  template <class T>
  tl::expected<T, std::string> decode(const std::string& key) const {
    try {
      return object(key).template get<T>();
    } catch (const std::exception& e) {
      return fail(argument_error(command_, key, e.what()));
    }
  }

  std::string_view command() const { return command_; }

 private:
  std::string_view command_;
  const Json& object_;
};

using Handler = std::function<Result(const Args&)>;

// JSON text a handler wrote itself, for answers too large to build as a value
// first (years of session records): the bridges pass it on as it is.
struct JsonText {
  std::string text;
};
using TextHandler = std::function<tl::expected<JsonText, std::string>(const Args&)>;

// A command's answer as the bridges send it: a value, or text already written.
using Answer = std::variant<Json, JsonText>;

// Maps exact, case-sensitive command names to handlers. The registry, not the
// handler, rejects unknown names and malformed arguments, and it turns a stray
// exception into an error string so nothing throws across the bridge.
class CommandRegistry {
 public:
  // Registering a name twice is a programming error and throws std::logic_error.
  void add(std::string name, std::vector<ArgSpec> args, Handler handler,
           Dispatch dispatch = Dispatch::Sync);
  // The same for a command that answers JSON text.
  void add_text(std::string name, std::vector<ArgSpec> args, TextHandler handler,
                Dispatch dispatch = Dispatch::Sync);

  // The answer as a value; a text answer is parsed (for callers in-process).
  Result invoke(std::string_view name, const Json& args) const;
  // The answer as the bridges send it, without parsing a text answer.
  tl::expected<Answer, std::string> invoke_answer(std::string_view name, const Json& args) const;

  bool contains(std::string_view name) const;
  bool is_async(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  struct Command {
    std::vector<ArgSpec> args;
    Handler handler;
    TextHandler text_handler;
    Dispatch dispatch;
  };
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace quorvin::bridge
