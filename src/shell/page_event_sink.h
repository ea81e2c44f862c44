#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "support/event_sink.h"

namespace quorvin::shell {

// Delivers events to the page by calling its dispatcher on the main thread.
// emit() may be called from any thread; events that arrive before the page has
// finished loading, or after the window has gone, are dropped.
class PageEventSink final : public EventSink {
 public:
  explicit PageEventSink(WebKitWebView* view);
  ~PageEventSink() override;
  PageEventSink(const PageEventSink&) = delete;
  PageEventSink& operator=(const PageEventSink&) = delete;

  void emit(const std::string& name, const Json& payload) override;

 private:
  // Shared with queued deliveries and signal handlers so that neither outlives
  // what it points at; touched on the main thread only.
  struct Target {
    WebKitWebView* view = nullptr;
    bool loaded = false;
  };

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);

  std::shared_ptr<Target> target_;
};

}  // namespace quorvin::shell
