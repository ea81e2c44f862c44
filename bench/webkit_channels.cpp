// What each way of passing messages between the program and its page leaves behind in
// WebKit's processes, in a bare WebKitGTK window with none of Quorvin's code: N messages one
// way, then the RSS of the web process and of this (the UI) process, and again once they
// have had half a minute to settle. Run through bench/webkit_channels_bench.sh.
//
//   webkit_channels MODE N
//     none             nothing sent (the floor: a page left alone for a minute)
//     eval             a fresh script per message, its payload written into the text
//     call             one fixed function body, the payload passed as arguments
//     call-floating    the same, the arguments handed over as a floating GVariant
//     post-reply       the page posts and awaits each reply (the command channel)
//     post             the page posts without waiting (the console's channel)
//     fade             "call", paced every 100 ms, each message fading a text's colour to a
//                      new one with a CSS transition (as the bar does when its score changes)
//     fade-watched     the same, the page also asking the element for its animations when
//                      each transition starts (as the bar's animation grid does)
#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string mode;
long total = 0;
long sent = 0;
WebKitWebView* view = nullptr;
GTimer* timer = nullptr;

long rss_kb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The web process is a child of this one (the sandbox is left off).
int web_process() {
  DIR* proc = opendir("/proc");
  int found = 0;
  while (dirent* entry = readdir(proc)) {
    int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos || text.find("(WebKitWebProces") == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid()) {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

void report(const char* when) {
  std::printf("%-13s %-8s messages=%-7ld web_rss_kb=%-7ld ui_rss_kb=%-7ld t=%.1f\n", mode.c_str(), when, sent,
              rss_kb(web_process()), rss_kb(getpid()), g_timer_elapsed(timer, nullptr));
  std::fflush(stdout);
}

// The last figure, once the processes have had `seconds` to give back what they will.
void settle_then_quit(guint seconds) {
  g_timeout_add_seconds(
      seconds,
      [](gpointer) -> gboolean {
        report("settled");
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void count_one() {
  ++sent;
  if (sent % (total / 10) == 0) report("progress");
  if (sent == total) {
    report("end");
    settle_then_quit(30);
  }
}

gboolean send_one(gpointer);

// A transition needs a rendered frame to start in, so the fading modes wait between messages.
constexpr guint kFadePaceMs = 100;

bool fading() { return mode == "fade" || mode == "fade-watched"; }

void on_done(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  auto* view_of = WEBKIT_WEB_VIEW(source);
  JSCValue* value = mode == "eval" ? webkit_web_view_evaluate_javascript_finish(view_of, result, &error)
                                   : webkit_web_view_call_async_javascript_function_finish(view_of, result, &error);
  if (error != nullptr) {
    std::fprintf(stderr, "script failed: %s\n", error->message);
    g_error_free(error);
  }
  if (value != nullptr) g_object_unref(value);
  count_one();
  if (sent >= total) return;
  if (fading()) {
    g_timeout_add(kFadePaceMs, send_one, nullptr);
  } else {
    g_idle_add(send_one, nullptr);
  }
}

gboolean send_one(gpointer) {
  std::string payload = R"({"appName":"Code Editor","category":"product","n":)" + std::to_string(sent) + "}";
  if (mode == "eval") {
    std::string script = "window.__dispatch('telemetry:app-switch', " + payload + ");";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, on_done, nullptr);
    return G_SOURCE_REMOVE;
  }
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "name", "s", "telemetry:app-switch");
  g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
  const char* body = "window.__dispatch(name, JSON.parse(payload));";
  if (mode == "call-floating") {
    webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_dict_end(&arguments), nullptr, nullptr,
                                                   nullptr, on_done, nullptr);
  } else {
    GVariant* held = g_variant_ref_sink(g_variant_dict_end(&arguments));
    webkit_web_view_call_async_javascript_function(view, body, -1, held, nullptr, nullptr, nullptr, on_done, nullptr);
    g_variant_unref(held);
  }
  return G_SOURCE_REMOVE;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  char* json = jsc_value_to_json(value, 0);
  std::string answer = R"({"ok":)" + std::to_string(std::strlen(json)) + "}";
  g_free(json);
  JSCValue* text = mode == "post" ? jsc_value_new_null(jsc_value_get_context(value))
                                  : jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
  webkit_script_message_reply_return_value(reply, text);
  g_object_unref(text);
  count_one();
  return TRUE;
}

gboolean start(gpointer) {
  report("start");
  if (mode == "none") {
    settle_then_quit(60);
  } else if (mode == "post" || mode == "post-reply") {
    webkit_web_view_evaluate_javascript(view, "run()", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  } else {
    g_idle_add(send_one, nullptr);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* modes[] = {"none", "eval", "call", "call-floating", "post-reply", "post", "fade", "fade-watched"};
  bool known = false;
  if (argc == 3) {
    for (const char* m : modes) known = known || std::strcmp(argv[1], m) == 0;
  }
  if (!known || std::atol(argv[2]) < 10) {
    std::fprintf(stderr, "usage: %s none|eval|call|call-floating|post-reply|post|fade|fade-watched N (N >= 10)\n", argv[0]);
    return 2;
  }
  mode = argv[1];
  total = std::atol(argv[2]);
  timer = g_timer_new();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 100);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) g_timeout_add_seconds(5, start, nullptr);
                   }),
                   nullptr);
  // The page counts what it is handed, and for the post modes sends N messages itself:
  // awaiting each reply, or yielding to the event loop every 100 as a busy page would.
  std::string page = R"(<html><body><div id="count" style="transition: color 600ms ease">0</div><script>
let received = 0;
const fade = )" + std::string(fading() ? "true" : "false") +
                     R"(;
if ()" + std::string(mode == "fade-watched" ? "true" : "false") +
                     R"() {
  document.addEventListener('transitionstart', (event) => event.target.getAnimations(), true);
}
window.__dispatch = (name, payload) => {
  ++received;
  const count = document.getElementById('count');
  if (fade) count.style.color = 'rgb(' + (received * 37) % 256 + ', ' + (received * 91) % 256 + ', 128)';
  if (received % 1000 === 0) count.textContent = received;
};
async function run() {
  const awaitReply = )" + std::string(mode == "post-reply" ? "true" : "false") +
                     R"(;
  for (let i = 0; i < )" + std::to_string(total) +
                     R"(; i++) {
    const message = {cmd: 'record_event', args: {name: 'app_switch', appName: 'Code Editor', n: i}};
    if (awaitReply) JSON.parse(await window.webkit.messageHandlers.bench.postMessage(message));
    else {
      window.webkit.messageHandlers.bench.postMessage({level: 'log', text: '[Telemetry] App switch: Code Editor ' + i});
      if (i % 100 === 0) await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }
}
</script></body></html>)";
  webkit_web_view_load_html(view, page.c_str(), "about:blank");
  gtk_main();
  return 0;
}
