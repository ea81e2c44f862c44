#include "shell/bridge_messages.h"

#include <glib.h>

namespace quorvin::shell {

tl::expected<CommandCall, std::string> parse_command_message(const Json& message) {
  if (!message.is_object()) return fail("Malformed command message: expected an object");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return fail("Malformed command message: \"cmd\" must be a string");
  }
  auto args = message.find("args");
  return CommandCall{cmd->get<std::string>(), args == message.end() ? Json() : *args};
}

Json reply_for(const Result& result) {
  Json reply = Json::object();
  if (result) {
    reply["ok"] = *result;
  } else {
    reply["error"] = result.error();
  }
  return reply;
}

std::string to_wire(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

std::string wire_for(const tl::expected<bridge::Answer, std::string>& answer) {
  if (!answer) return to_wire(Json{{"error", answer.error()}});
  if (const auto* text = std::get_if<bridge::JsonText>(&*answer)) return ok_wire(text->text);
  return to_wire(Json{{"ok", std::get<Json>(*answer)}});
}

std::string ok_wire(std::string_view json_text) {
  std::string wire;
  wire.reserve(json_text.size() + 8);
  wire += "{\"ok\":";
  wire += json_text;
  wire += '}';
  return wire;
}

bool is_https_url(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool ok = scheme != nullptr && g_ascii_strcasecmp(scheme, "https") == 0 && host != nullptr && *host != '\0';
  g_uri_unref(uri);
  return ok;
}

namespace {

Json error_reply(const std::string& text) { return Json{{"error", text}}; }
Json ok_reply() { return Json{{"ok", nullptr}}; }

}  // namespace

Json handle_shell_message(const Json& message, WindowHost* window,
                          const std::function<Status(const std::string& url)>& open_uri) {
  if (!message.is_object()) return error_reply("Malformed shell message: expected an object");
  auto op = message.find("op");
  if (op == message.end() || !op->is_string()) return error_reply("Malformed shell message: \"op\" must be a string");

  const std::string name = op->get<std::string>();
  if (name == "setAlwaysOnTop") {
    auto on_top = message.find("onTop");
    if (on_top == message.end() || !on_top->is_boolean()) {
      return error_reply("setAlwaysOnTop: \"onTop\" must be a boolean");
    }
    if (window == nullptr) return error_reply("Window not found");
    if (auto done = window->set_always_on_top(on_top->get<bool>()); !done) {
      return error_reply("Failed to set always on top: " + done.error());
    }
    return ok_reply();
  }
  if (name == "openExternal") {
    auto url = message.find("url");
    if (url == message.end() || !url->is_string()) return error_reply("openExternal: \"url\" must be a string");
    const std::string address = url->get<std::string>();
    if (!is_https_url(address)) return error_reply("Refusing to open a non-https address: " + address);
    if (auto done = open_uri(address); !done) return error_reply("Failed to open " + address + ": " + done.error());
    return ok_reply();
  }
  return error_reply("Unknown shell operation: " + name);
}

}  // namespace quorvin::shell
