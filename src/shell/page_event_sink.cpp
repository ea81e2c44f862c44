#include "shell/page_event_sink.h"

#include "shell/bridge_messages.h"

namespace quorvin::shell {

namespace {

// Every event goes through this one function body, its name and payload passed as arguments.
// Writing them into a fresh script per event cost the web process about a kilobyte for each
// that it never gave back (100,000 events: +111 MB, against a flat line for one body called
// with arguments; bench/webkit_channels_bench.sh), and the bar hands the page several events
// per window switch all day. The payload travels as JSON text: to_wire's output is ASCII, as
// a GVariant string must be valid UTF-8, and JSON.parse reads it exactly. The dispatcher is
// installed when the page's api module loads; a page that has not got that far simply misses
// the event.
constexpr const char* kDispatchBody =
    "window.__quorvinDispatchEvent && window.__quorvinDispatchEvent(name, JSON.parse(payload));";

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
    std::string name;
    std::string payload;
  };
  // Serialise on the caller's thread; only the hand-over runs on the main one.
  // Always queued, even from the main thread, so that events reach the page in
  // the order they were emitted whichever thread emitted them.
  auto* delivery = new Delivery{target_, name, to_wire(payload)};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* d = static_cast<Delivery*>(data);
        if (d->target->view != nullptr && d->target->loaded) {
          GVariantDict arguments;
          g_variant_dict_init(&arguments, nullptr);
          g_variant_dict_insert(&arguments, "name", "s", d->name.c_str());
          g_variant_dict_insert(&arguments, "payload", "s", d->payload.c_str());
          // WebKit takes the arguments without sinking a floating reference, which would
          // leak them; holding our own reference across the call frees them either way.
          GVariant* packed = g_variant_ref_sink(g_variant_dict_end(&arguments));
          webkit_web_view_call_async_javascript_function(d->target->view, kDispatchBody, -1, packed, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr);
          g_variant_unref(packed);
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
