#include "shell/page_event_sink.h"

#include "shell/bridge_messages.h"

namespace quorvin::shell {

namespace {

template <class T>
void delete_ref(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<T>*>(data);
}

}  // namespace

PageEventSink::PageEventSink(WebKitWebView* view) : target_(std::make_shared<Target>()) {
  target_->view = view;
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new std::shared_ptr<Target>(target_),
                        delete_ref<Target>, GConnectFlags(0));
  g_signal_connect_data(view, "destroy", G_CALLBACK(on_destroy), new std::shared_ptr<Target>(target_),
                        delete_ref<Target>, GConnectFlags(0));
}

PageEventSink::~PageEventSink() = default;

void PageEventSink::emit(const std::string& name, const Json& payload) {
  struct Delivery {
    std::shared_ptr<Target> target;
    std::string script;
  };
  // Serialise on the caller's thread; only the hand-over runs on the main one.
  // Always queued, even from the main thread, so that events reach the page in
  // the order they were emitted whichever thread emitted them.
  auto* delivery = new Delivery{target_, event_script(name, payload)};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* d = static_cast<Delivery*>(data);
        if (d->target->view != nullptr && d->target->loaded) {
          webkit_web_view_evaluate_javascript(d->target->view, d->script.c_str(),
                                              static_cast<gssize>(d->script.size()), nullptr, nullptr, nullptr,
                                              nullptr, nullptr);
        }
        return G_SOURCE_REMOVE;
      },
      delivery, [](gpointer data) { delete static_cast<Delivery*>(data); });
}

void PageEventSink::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& target = *static_cast<std::shared_ptr<Target>*>(data);
  if (event == WEBKIT_LOAD_STARTED) target->loaded = false;
  if (event == WEBKIT_LOAD_FINISHED) target->loaded = true;
}

void PageEventSink::on_destroy(GtkWidget*, gpointer data) {
  auto& target = *static_cast<std::shared_ptr<Target>*>(data);
  target->view = nullptr;
  target->loaded = false;
}

}  // namespace quorvin::shell
