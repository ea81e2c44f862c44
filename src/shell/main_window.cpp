#include "shell/main_window.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "main/core.h"
#include "shell/bundle_paths.h"
#include "shell/bundle_scheme.h"
#include "shell/console_forwarding.h"
#include "shell/window_settings.h"

namespace quorvin::shell {

namespace {

#ifdef QUORVIN_DEVELOPER_EXTRAS
constexpr gboolean kDeveloperExtras = TRUE;
#else
constexpr gboolean kDeveloperExtras = FALSE;
#endif

// Whether WebKit composites the page with OpenGL. Chosen by measurement
// (bench/screens_bench.sh; the reasons are in the design notes); the build
// option exists so the benchmark can build the other variant.
#ifdef QUORVIN_WEBKIT_ACCELERATION_NEVER
constexpr bool kPreferUncomposited = true;
#else
constexpr bool kPreferUncomposited = false;
#endif

bool draws_uncomposited() {
  return kPreferUncomposited &&
         uncomposited_view_keeps_its_drawing(webkit_get_major_version(), webkit_get_minor_version());
}

WebKitHardwareAccelerationPolicy acceleration_policy() {
  return draws_uncomposited() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

// Settings WebKit and its JavaScript engine read only from the environment of
// the process that launches the web process (see set_engine_switches()).
struct EngineSwitch {
  const char* name;
  const char* value;
  bool (*wanted)();
};

bool always() { return true; }

constexpr EngineSwitch kEngineSwitches[] = {
    // Without it WebKit prepares OpenGL for a page it will never composite.
    {"WEBKIT_DISABLE_COMPOSITING_MODE", "1", draws_uncomposited},
    // JavaScriptCore's optimising tier: the bar's page runs little script, and
    // the code that tier compiles and keeps was most of what the web process
    // held beyond WebKit's own floor; the baseline tiers stay.
    {"JSC_useDFGJIT", "0", always},
};

// The switches set_engine_switches() set, until the first page's load has started.
std::vector<const char*> engine_switches_set;

// Programs this one starts (a browser opening a link may be a WebKit one)
// inherit the environment; the switches were only for this program's engine.
void drop_engine_switches() {
  for (const char* name : engine_switches_set) g_unsetenv(name);
  engine_switches_set.clear();
}

bool is_bundle_uri(const char* uri) {
  if (uri == nullptr) return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  bool ok = scheme != nullptr && g_ascii_strcasecmp(scheme, kBundleScheme) == 0 && host != nullptr &&
            std::string(host) == kBundleHost;
  g_uri_unref(parsed);
  return ok;
}

// The page may only ever show its own bundle: every navigation elsewhere (a
// link, a form, a script assigning location) is refused, and nothing opens in
// a new window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      if (is_bundle_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        g_printerr("[Shell] Refused navigation to %s\n", uri != nullptr ? uri : "(none)");
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Both would leave an empty, invisible bar on screen; say why on stderr.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  g_printerr("[Shell] Failed to load %s: %s\n", uri, error != nullptr ? error->message : "unknown error");
  return FALSE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  g_printerr("[Shell] The web process ended unexpectedly (%s)\n",
             reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded its memory limit");
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Outside debug builds the page's context menu would only offer browser
// navigation (back, reload) that makes no sense in a bar; text fields keep
// theirs for copy and paste.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  if (kDeveloperExtras) return FALSE;
  return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

// With an RGBA visual and nothing painted by GTK, only what the page draws is
// visible.
gboolean on_window_draw(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

#ifdef QUORVIN_TEST_AUTOMATION
// Test builds only. The program reads no command line otherwise, and main()
// hands none to GTK, so the switch is read from the process's own arguments.
bool automation_requested() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t start = all.find('\0');  // skip the program's own path
  while (start != std::string::npos && start + 1 < all.size()) {
    std::size_t end = all.find('\0', start + 1);
    if (all.compare(start + 1, end - start - 1, "--automation") == 0) return true;
    start = end;
  }
  return false;
}
#else
bool automation_requested() { return false; }
#endif

// A WebDriver session asks the application for a view to drive; the program
// has exactly one, and answers with it every time, so a test drives the very
// page and window a user sees.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, g_get_prgname());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), view);
  std::printf("[Shell] Automation session started\n");
  std::fflush(stdout);
}

// The page runs for days in one web process. By default WebKit weighs that
// process's memory against the machine's whole RAM, so it keeps whatever its
// caches and allocator have gathered. It counts the process's anonymous dirty
// memory: 18 MB when the page has loaded, 28-36 MB with a session running and
// more with the history open. With the conservative line below that, the
// process gives back what it can spare at each of WebKit's polls (caches, free
// allocator pages); the strict line is reached only by large panels. In
// bench/screens_bench.py this saved 5-7 MB of PSS once every panel had been
// opened, 9-13 MB half a minute later, at no CPU cost the runs could tell
// apart from noise. The process is never killed (no kill threshold).
constexpr guint kWebProcessMemoryLimitMb = 64;
constexpr double kConservativeThreshold = 0.4;  // ~26 MB
constexpr double kStrictThreshold = 0.7;        // ~45 MB

WebKitMemoryPressureSettings* web_process_memory_pressure() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kWebProcessMemoryLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservativeThreshold);
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrictThreshold);
  return settings;
}

// The C (or POSIX) locale, with or without a codeset: "C", "C.UTF-8", "POSIX".
bool is_c_locale(const char* const* languages) {
  if (languages == nullptr || languages[0] == nullptr) return true;
  const std::string_view first(languages[0]);
  const std::string_view name = first.substr(0, first.find('.'));
  return name == "C" || name == "POSIX";
}

WebKitWebContext* create_web_context() {
  // Everything the program keeps lives in its own database; the page keeps
  // nothing in web storage, so the engine writes nothing to disk either.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitMemoryPressureSettings* pressure = web_process_memory_pressure();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT,
                                                  "website-data-manager", data,
                                                  "memory-pressure-settings", pressure,
                                                  nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // One local page and no browsing: page and memory caches would only cost memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Under the C locale (containers, minimal installations) WebKit gives the
  // page "C" as its language, which no Intl constructor takes for a tag: the
  // history's chart library formats numbers with it and failed to load. The
  // page is written in English, so there it is told English.
  if (is_c_locale(g_get_language_names())) {
    const char* const english[] = {"en-US", nullptr};
    webkit_web_context_set_preferred_languages(context, english);
  }
  register_bundle_scheme(context);
  return context;
}

WebKitWebView* create_web_view(bool automation) {
  WebKitWebContext* context = create_web_context();
  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", kDeveloperExtras,
      "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE,
      "hardware-acceleration-policy", acceleration_policy(),
      nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  forward_console(content);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                            "web-context", context,
                                            "settings", settings,
                                            "user-content-manager", content,
                                            "is-controlled-by-automation", automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_object_unref(context);

  GdkRGBA transparent = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &transparent);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  if (automation) {
    // The view keeps the context alive for the life of the program.
    g_signal_connect(webkit_web_view_get_context(view), "automation-started", G_CALLBACK(on_automation_started),
                     view);
    std::printf("[Shell] Automation allowed: WebDriver may drive this window\n");
    std::fflush(stdout);
  }
  return view;
}

}  // namespace

void set_engine_switches() {
  for (const EngineSwitch& engine_switch : kEngineSwitches) {
    if (!engine_switch.wanted() || g_getenv(engine_switch.name) != nullptr) continue;
    if (g_setenv(engine_switch.name, engine_switch.value, FALSE)) engine_switches_set.push_back(engine_switch.name);
  }
}

MainWindow create_main_window(GtkApplication* application, PageStart start) {
  MainWindow main;
  main.window = application != nullptr ? GTK_WINDOW(gtk_application_window_new(application))
                                       : GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = main.window;

  // Window lists, Alt+Tab and screen readers name the window by its title.
  gtk_window_set_title(window, kProductName);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_accept_focus(window, TRUE);

  GdkGeometry limits{};
  limits.min_width = kMinWidth;
  limits.min_height = kMinHeight;
  limits.max_width = kMaxWidth;
  limits.max_height = kMaxHeight;
  gtk_window_set_geometry_hints(window, nullptr, &limits,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_set_default_size(window, kInitialWidth, kInitialHeight);
  gtk_window_move(window, kInitialX, kInitialY);

  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), rgba);
  g_signal_connect(window, "draw", G_CALLBACK(on_window_draw), nullptr);

  main.view = create_web_view(automation_requested());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(main.view));
  if (start == PageStart::Held) hold_bundle(webkit_web_view_get_context(main.view));
  webkit_web_view_load_uri(main.view, kEntryUri);
  // The engine has read its switches, and the web process was launched with them.
  drop_engine_switches();
  return main;
}

namespace {

// The startup script belongs to the first document: a page loaded again
// (after its web process was lost) must ask for facts that may have changed.
void drop_startup_script(WebKitWebView* view, WebKitLoadEvent event, gpointer script) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view),
                                            static_cast<WebKitUserScript*>(script));
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(drop_startup_script), script);
}

}  // namespace

void release_main_page(const MainWindow& main, const std::string& startup_script) {
  if (!startup_script.empty()) {
    // Added before the entry document is answered: the web process receives
    // the script ahead of the document on the same connection, so the
    // document's start finds it in place.
    WebKitUserScript* script =
        webkit_user_script_new(startup_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(main.view), script);
    g_signal_connect_data(main.view, "load-changed", G_CALLBACK(drop_startup_script), script,
                          [](gpointer data, GClosure*) { webkit_user_script_unref(static_cast<WebKitUserScript*>(data)); },
                          GConnectFlags(0));
  }
  release_bundle(webkit_web_view_get_context(main.view));
}

}  // namespace quorvin::shell
