#include "shell/console_forwarding.h"

#include <cstdio>
#include <string>

#include "bridge/json_depth.h"
#include "bridge/result.h"

namespace quorvin::shell {

namespace {

constexpr const char* kConsoleChannel = "quorvinConsole";

// Runs before any page script. It keeps its own reference to the channel so a
// page cannot cut its console off, and formats arguments the way a terminal
// reader wants them: strings as they are, errors by name and message, the rest
// as JSON.
constexpr const char* kConsoleScript = R"js((() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvinConsole;
  if (!channel) return;
  const show = (value) => {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return value.name + ': ' + value.message;
    try {
      const json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (_) {
      return String(value);
    }
  };
  const post = (level, values) => {
    try {
      channel.postMessage({ level, text: Array.prototype.map.call(values, show).join(' ') });
    } catch (_) {}
  };
  for (const level of ['log', 'info', 'debug', 'warn', 'error']) {
    const original = console[level];
    console[level] = function (...values) {
      post(level, values);
      return original.apply(this, values);
    };
  }
  window.addEventListener('error', (e) => post('error', ['Uncaught', e.message, 'at', e.filename + ':' + e.lineno]));
  window.addEventListener('unhandledrejection', (e) => post('error', ['Unhandled rejection:', e.reason]));
  document.addEventListener('securitypolicyviolation', (e) =>
    post('error', ['Content security policy blocked', e.blockedURI, '(' + e.violatedDirective + ')']));
})();)js";

gboolean on_console(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_json(value, 0);
  Json message = text != nullptr ? bridge::parse_outside_json(text).value_or(Json()) : Json();
  g_free(text);
  if (message.is_object() && message.contains("text") && message["text"].is_string()) {
    const std::string level = message.value("level", "log");
    const std::string line = message["text"].get<std::string>() + "\n";
    FILE* stream = (level == "warn" || level == "error") ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
  }
  JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, nothing);
  g_object_unref(nothing);
  return TRUE;
}

}  // namespace

void forward_console(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kConsoleChannel, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quorvinConsole", G_CALLBACK(on_console), nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(kConsoleScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace quorvin::shell
