#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "bridge/command_registry.h"
#include "shell/bridge_messages.h"
#include "shell/data_dialogs.h"
#include "support/window_host.h"

namespace quorvin::shell {

// The page's two message channels:
//  - "quorvin": {cmd, args} -> the command registry, answered {ok} or {error}
//    (every reply on both channels is that object's JSON text);
//    synchronous commands run right here on the main thread in arrival order,
//    asynchronous ones on a worker thread and are answered back on the main one.
//  - "quorvinShell": the shell's own operations (always-on-top, opening an
//    https address in the default browser, and "desktop", served by the
//    handler set with set_desktop_handler).
// Commands that arrive before start-up has produced the registry wait in
// arrival order and run as soon as attach() supplies it.
class PageBridge {
 public:
  PageBridge(WebKitWebView* view, GtkWindow* window, WindowDirectory& windows);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Main thread. Runs the waiting commands, in order, then serves new ones.
  void attach(const bridge::CommandRegistry& registry);

  // Main thread, at shutdown: lets running asynchronous commands finish and
  // answer before the registry they use is destroyed.
  void wait_for_async_commands();

  // Serves the shell channel's data operations ("history", "exportData",
  // "importData"); until they are set those operations answer that the store
  // is not open yet.
  void set_data_operations(DataOperations operations) {
    data_ = std::make_unique<DataOperations>(std::move(operations));
  }

  // Serves the shell channel's "desktop" operation (tray, capture, autostart
  // state); without a handler the operation is unknown.
  void set_desktop_handler(std::function<Result(const Json& message)> handler) { desktop_ = std::move(handler); }

 private:
  struct Reply;
  struct AsyncCall;

  static gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_shell(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer self);
  static void run_async(GTask* task, gpointer source, gpointer data, GCancellable* cancellable);
  static void on_async_done(GObject* source, GAsyncResult* result, gpointer data);

  void dispatch(CommandCall call, Reply* reply);

  WebKitUserContentManager* content_;
  GtkWindow* window_;
  WindowDirectory& windows_;
  const bridge::CommandRegistry* registry_ = nullptr;
  std::deque<std::pair<CommandCall, Reply*>> waiting_;
  std::atomic<int> async_in_flight_{0};
  std::unique_ptr<DataOperations> data_;
  std::function<Result(const Json& message)> desktop_;
};

}  // namespace quorvin::shell
