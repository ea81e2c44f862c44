#include "shell/page_bridge.h"

#include <memory>
#include <optional>
#include <utility>

#include "bridge/json_depth.h"

namespace quorvin::shell {

namespace {

constexpr const char* kCommandChannel = "quorvin";
constexpr const char* kShellChannel = "quorvinShell";

std::optional<Json> read_message(JSCValue* value) {
  char* text = jsc_value_to_json(value, 0);
  if (text == nullptr) return std::nullopt;
  // Refuses what nests deeper than any message does before nlohmann's
  // recursion can exhaust the stack.
  std::optional<Json> message = bridge::parse_outside_json(text);
  g_free(text);
  return message;
}

}  // namespace

// A pending answer to one page message. The JavaScript context that carried
// the message builds the reply value, so it is kept alive alongside.
struct PageBridge::Reply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  Reply(WebKitScriptMessageReply* r, JSCValue* message)
      : reply(webkit_script_message_reply_ref(r)),
        context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))) {}
  ~Reply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  // The reply reaches the page as its JSON text, which the page parses. Handing
  // WebKit a JavaScript object instead makes it copy the object graph across
  // to the web process value by value: seconds for a history of some thousand
  // sessions, against a third of a second for the same text.
  void send(const Json& answer) { send_wire(to_wire(answer)); }
  void send_wire(const std::string& wire) {
    JSCValue* value = jsc_value_new_string(context, wire.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

struct PageBridge::AsyncCall {
  PageBridge* bridge;
  const bridge::CommandRegistry* registry;
  CommandCall call;
  std::unique_ptr<Reply> reply;
  tl::expected<bridge::Answer, std::string> result;
};

PageBridge::PageBridge(WebKitWebView* view, GtkWindow* window, WindowDirectory& windows)
    : content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)))),
      window_(window),
      windows_(windows) {
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kCommandChannel, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kShellChannel, nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::quorvin", G_CALLBACK(on_command), this);
  g_signal_connect(content_, "script-message-with-reply-received::quorvinShell", G_CALLBACK(on_shell), this);
}

PageBridge::~PageBridge() {
  g_signal_handlers_disconnect_by_data(content_, this);
  g_object_unref(content_);
  if (window_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  for (auto& [call, reply] : waiting_) delete reply;
}

void PageBridge::attach(const bridge::CommandRegistry& registry) {
  registry_ = &registry;
  while (!waiting_.empty()) {
    auto [call, reply] = std::move(waiting_.front());
    waiting_.pop_front();
    dispatch(std::move(call), reply);
  }
}

gboolean PageBridge::on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  auto* pending = new Reply(reply, value);
  auto message = read_message(value);
  if (!message) {
    pending->send(reply_for(fail("Malformed command message: not JSON")));
    delete pending;
    return TRUE;
  }
  auto call = parse_command_message(*message);
  if (!call) {
    pending->send(reply_for(fail(call.error())));
    delete pending;
    return TRUE;
  }
  if (bridge->registry_ == nullptr) {
    bridge->waiting_.emplace_back(std::move(*call), pending);
    return TRUE;
  }
  bridge->dispatch(std::move(*call), pending);
  return TRUE;
}

void PageBridge::dispatch(CommandCall call, Reply* reply) {
  if (!registry_->is_async(call.cmd)) {
    reply->send_wire(wire_for(registry_->invoke_answer(call.cmd, call.args)));
    delete reply;
    return;
  }
  auto* async = new AsyncCall{this, registry_, std::move(call), std::unique_ptr<Reply>(reply), {}};
  ++async_in_flight_;
  GTask* task = g_task_new(nullptr, nullptr, on_async_done, async);
  g_task_set_task_data(task, async, nullptr);
  g_task_run_in_thread(task, run_async);
  g_object_unref(task);
}

void PageBridge::run_async(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* async = static_cast<AsyncCall*>(data);
  async->result = async->registry->invoke_answer(async->call.cmd, async->call.args);
  g_task_return_boolean(task, TRUE);
}

void PageBridge::on_async_done(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<AsyncCall> async(static_cast<AsyncCall*>(data));
  async->reply->send_wire(wire_for(async->result));
  --async->bridge->async_in_flight_;
}

void PageBridge::wait_for_async_commands() {
  while (async_in_flight_.load() > 0) g_main_context_iteration(nullptr, TRUE);
}

gboolean PageBridge::on_shell(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  Reply pending(reply, value);
  // WebKit calls this through C frames, which no exception may cross (it
  // would end the program): whatever a handler throws is answered as an error.
  try {
    auto message = read_message(value);
    if (!message) {
      pending.send(reply_for(fail("Malformed shell message: not JSON")));
      return TRUE;
    }
    if (auto op = message->find("op"); op != message->end() && op->is_string() && is_data_operation(*op)) {
      // Export and import answer once the user has picked a file, after this
      // handler returned; the reply lives until then.
      auto later = std::make_shared<Reply>(reply, value);
      run_data_operation(*message, bridge->window_, bridge->data_.get(),
                         [later](const std::string& wire) { later->send_wire(wire); });
      return TRUE;
    }
    if (auto op = message->find("op"); bridge->desktop_ && op != message->end() && *op == "desktop") {
      pending.send(reply_for(bridge->desktop_(*message)));
      return TRUE;
    }
    GtkWindow* window = bridge->window_;
    auto open_uri = [window](const std::string& url) -> Status {
      GError* error = nullptr;
      if (!gtk_show_uri_on_window(window, url.c_str(), GDK_CURRENT_TIME, &error)) {
        std::string text = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        return fail(text);
      }
      return {};
    };
    pending.send(handle_shell_message(*message, bridge->windows_.find("main"), open_uri));
  } catch (const std::exception& e) {
    pending.send(reply_for(fail(std::string("Shell operation failed: ") + e.what())));
  }
  return TRUE;
}

}  // namespace quorvin::shell
