#include "bridge/command_registry.h"

#include <stdexcept>

namespace quorvin::bridge {

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::string command_not_found(std::string_view command) {
  std::string text = "command ";
  text.append(command).append(" not found");
  return text;
}

namespace {

const char* describe(ArgType type) {
  switch (type) {
    case ArgType::String: return "a string";
    case ArgType::OptionalString: return "a string or null";
    case ArgType::Number: return "a number";
    case ArgType::Integer: return "an integer";
    case ArgType::Boolean: return "a boolean";
    case ArgType::StringArray: return "an array of strings";
    case ArgType::Object: return "an object";
  }
  return "a value";
}

bool matches(ArgType type, const Json& value) {
  switch (type) {
    case ArgType::String: return value.is_string();
    case ArgType::OptionalString: return value.is_string() || value.is_null();
    case ArgType::Number: return value.is_number();
    case ArgType::Integer: return value.is_number_integer();
    case ArgType::Boolean: return value.is_boolean();
    case ArgType::StringArray:
      if (!value.is_array()) return false;
      for (const auto& element : value) {
        if (!element.is_string()) return false;
      }
      return true;
    case ArgType::Object: return value.is_object();
  }
  return false;
}

const char* json_type_name(const Json& value) { return value.type_name(); }

}  // namespace

std::string Args::string(const std::string& key) const { return object_.at(key).get<std::string>(); }

std::optional<std::string> Args::optional_string(const std::string& key) const {
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

double Args::number(const std::string& key) const { return object_.at(key).get<double>(); }

std::int64_t Args::integer(const std::string& key) const {
  const Json& value = object_.at(key);
  if (value.is_number_unsigned()) {
    // Values above INT64_MAX saturate rather than wrap into negatives.
    auto u = value.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  }
  return value.get<std::int64_t>();
}

bool Args::boolean(const std::string& key) const { return object_.at(key).get<bool>(); }

std::vector<std::string> Args::strings(const std::string& key) const {
  return object_.at(key).get<std::vector<std::string>>();
}

const Json& Args::object(const std::string& key) const { return object_.at(key); }

void CommandRegistry::add(std::string name, std::vector<ArgSpec> args, Handler handler,
                          Dispatch dispatch) {
  if (commands_.count(name) != 0) throw std::logic_error("command registered twice: " + name);
  commands_.emplace(std::move(name), Command{std::move(args), std::move(handler), nullptr, dispatch});
}

void CommandRegistry::add_text(std::string name, std::vector<ArgSpec> args, TextHandler handler,
                               Dispatch dispatch) {
  if (commands_.count(name) != 0) throw std::logic_error("command registered twice: " + name);
  commands_.emplace(std::move(name), Command{std::move(args), nullptr, std::move(handler), dispatch});
}

Result CommandRegistry::invoke(std::string_view name, const Json& args) const {
  auto answer = invoke_answer(name, args);
  if (!answer) return fail(answer.error());
  if (auto* value = std::get_if<Json>(&*answer)) return std::move(*value);
  try {
    return Json::parse(std::get<JsonText>(*answer).text);
  } catch (const std::exception& e) {
    return fail(std::string(name) + " failed: " + e.what());
  }
}

tl::expected<Answer, std::string> CommandRegistry::invoke_answer(std::string_view name, const Json& args) const {
  auto found = commands_.find(name);
  if (found == commands_.end()) return fail(command_not_found(name));
  const Command& command = found->second;

  // A command without parameters may be called with nothing at all.
  static const Json kEmpty = Json::object();
  const Json& object = args.is_null() ? kEmpty : args;
  if (!object.is_object()) {
    return fail(argument_error(name, "", std::string("expected an argument object, got ") +
                                             json_type_name(object)));
  }

  for (const ArgSpec& spec : command.args) {
    auto it = object.find(spec.key);
    if (it == object.end()) {
      if (spec.type == ArgType::OptionalString) continue;
      return fail(argument_error(name, spec.key, "missing required key " + spec.key));
    }
    if (!matches(spec.type, *it)) {
      return fail(argument_error(name, spec.key,
                                 std::string("expected ") + describe(spec.type) + ", got " +
                                     json_type_name(*it)));
    }
  }

  try {
    const Args checked(found->first, object);
    if (command.text_handler) {
      auto text = command.text_handler(checked);
      if (!text) return fail(text.error());
      return Answer(std::move(*text));
    }
    auto value = command.handler(checked);
    if (!value) return fail(value.error());
    return Answer(std::move(*value));
  } catch (const std::exception& e) {
    return fail(std::string(name) + " failed: " + e.what());
  } catch (...) {
    return fail(std::string(name) + " failed");
  }
}

bool CommandRegistry::contains(std::string_view name) const { return commands_.count(name) != 0; }

bool CommandRegistry::is_async(std::string_view name) const {
  auto found = commands_.find(name);
  return found != commands_.end() && found->second.dispatch == Dispatch::Async;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) out.push_back(name);
  return out;
}

}  // namespace quorvin::bridge
