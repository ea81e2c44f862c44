#include "telemetry/platform/kwin_desktop.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include "telemetry/platform/change_watchers.h"
#include "telemetry/telemetry_log.h"
#include "telemetry/text_util.h"

namespace quorvin::telemetry {

namespace fs = std::filesystem;

namespace {

constexpr const char* kKWinService = "org.kde.KWin";
constexpr const char* kScriptingPath = "/Scripting";
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";

constexpr const char* kIntrospection = R"(<node>
  <interface name="app.quorvin.KWinWatch">
    <method name="Report"><arg type="s" name="state" direction="in"/></method>
    <method name="CommandDone"><arg type="s" name="outcome" direction="in"/></method>
  </interface>
</node>)";

std::string error_text(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

std::optional<std::string> json_text(const nlohmann::json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || !it->is_string()) return std::nullopt;
  std::string value = trim(it->get<std::string>());
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<KWinWindow> parse_window(const nlohmann::json& node) {
  if (!node.is_object()) return std::nullopt;
  auto handle = json_text(node, "handle");
  if (!handle || handle->size() > 128) return std::nullopt;
  KWinWindow window;
  window.handle = *handle;
  window.resource_class = json_text(node, "resourceClass");
  window.resource_name = json_text(node, "resourceName");
  window.caption = json_text(node, "caption");
  window.desktop_file = json_text(node, "desktopFileName");
  auto pid = node.find("pid");
  if (pid != node.end() && pid->is_number_integer() && pid->get<std::int64_t>() > 0 &&
      pid->get<std::int64_t>() <= 0x7fffffff) {
    window.pid = static_cast<std::uint32_t>(pid->get<std::int64_t>());
  }
  auto minimized = node.find("minimized");
  window.minimized = minimized != node.end() && minimized->is_boolean() && minimized->get<bool>();
  return window;
}

bool same_front(const std::optional<KWinWindow>& a, const std::optional<KWinWindow>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->handle == b->handle && a->resource_class == b->resource_class && a->caption == b->caption &&
         a->desktop_file == b->desktop_file && a->resource_name == b->resource_name;
}

}  // namespace

struct KWinDesktop::Impl {
  KWinWatchOptions options;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;
  guint registration = 0;
  guint owner_watch = 0;
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool healthy = true;
  bool reported = false;
  bool script_loaded = false;
  int kwin_version = 0;
  std::string kwin_owner;
  std::uint64_t refused = 0;
  std::map<std::string, KWinWindow> windows;
  std::string active_handle;
  // When each window was last seen active (a count of activations), so that
  // bringing an application back picks the window the user was last in.
  std::map<std::string, std::uint64_t> last_active;
  std::uint64_t activations = 0;

  // One-shot command scripts are written here (a private folder) and the
  // outcome each reports is kept by its number.
  fs::path command_dir;
  std::uint64_t next_command = 1;
  std::map<std::uint64_t, std::optional<KWinCommandOutcome>> outcomes;

  std::shared_ptr<ChangeWatchers> watchers = std::make_shared<ChangeWatchers>();

  ~Impl() {
    if (loop != nullptr) g_main_loop_unref(loop);
    if (context != nullptr) g_main_context_unref(context);
  }

  std::optional<KWinWindow> active_locked() const {
    auto it = windows.find(active_handle);
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }

  void call_watchers() { watchers->call_all(); }

  // --- the bus (on the thread) ---

  void on_report(const std::string& text) {
    auto state = nlohmann::json::parse(text, nullptr, false);
    if (!state.is_object()) {
      warn_line("[Telemetry Loop] KWin's window script sent a report that is not JSON; ignored");
      return;
    }
    std::map<std::string, KWinWindow> now;
    auto list = state.find("windows");
    if (list != state.end() && list->is_array()) {
      for (const auto& node : *list) {
        if (auto window = parse_window(node)) now[window->handle] = std::move(*window);
      }
    }
    std::string active = json_text(state, "active").value_or("");
    if (!now.count(active)) active.clear();
    bool notify = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      const auto before = active_locked();
      windows = std::move(now);
      if (!active.empty() && active != active_handle) last_active[active] = ++activations;
      active_handle = std::move(active);
      for (auto it = last_active.begin(); it != last_active.end();) {
        it = windows.count(it->first) ? std::next(it) : last_active.erase(it);
      }
      auto version = state.find("kwin");
      if (version != state.end() && version->is_number_integer()) kwin_version = version->get<int>();
      // KWin says "nothing active" between the old window and the new one;
      // a sample has nothing to report then, so only a window coming
      // forward (or renamed) wakes the watchers.
      const auto after = active_locked();
      notify = (after && !same_front(before, after)) || !reported;
      reported = true;
    }
    changed.notify_all();
    if (notify) call_watchers();
  }

  void on_command_done(const std::string& text) {
    auto done = nlohmann::json::parse(text, nullptr, false);
    if (!done.is_object() || !done.contains("id") || !done["id"].is_number_unsigned()) return;
    auto flag = [&](const char* key) { return done.contains(key) && done[key].is_boolean() && done[key].get<bool>(); };
    std::lock_guard<std::mutex> lock(mutex);
    auto it = outcomes.find(done["id"].get<std::uint64_t>());
    if (it == outcomes.end()) return;
    it->second = KWinCommandOutcome{flag("found"), flag("minimized"), flag("active")};
    changed.notify_all();
  }

  static void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    {
      // Only KWin's scripting may report windows or take commands: any other
      // peer on the bus could otherwise make the monitor see a made-up window
      // or swallow a command meant for KWin.
      std::lock_guard<std::mutex> lock(self->mutex);
      if (sender == nullptr || self->kwin_owner.empty() || self->kwin_owner != sender) {
        ++self->refused;
        g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                                      "Only KWin may call this object");
        return;
      }
    }
    const std::string name = method;
    const gchar* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    const std::string argument = text != nullptr ? text : "";
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "Report") self->on_report(argument);
    if (name == "CommandDone") self->on_command_done(argument);
  }

  static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* parameters, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const gchar* name = nullptr;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    bool lost = false;
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      const bool had_owner = old_owner != nullptr && *old_owner != '\0';
      self->kwin_owner = new_owner != nullptr ? new_owner : "";
      // The script ran in the KWin that left; a new KWin has not loaded it.
      if (had_owner && self->healthy) {
        self->healthy = false;
        // Unloading it by name later would hit the next watch's script.
        self->script_loaded = false;
        self->windows.clear();
        self->active_handle.clear();
        lost = true;
      }
    }
    self->changed.notify_all();
    if (lost) {
      warn_line("[Telemetry Loop] KWin left the session bus");
      // The next watch (once KWin is back) needs the name, while this one may
      // still be held by a probe.
      GVariant* released = g_dbus_connection_call_sync(
          self->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
          g_variant_new("(s)", kKWinWatchService), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
          nullptr);
      if (released != nullptr) g_variant_unref(released);
      self->call_watchers();
    }
  }

  static void on_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->healthy = false;
    }
    self->changed.notify_all();
    self->call_watchers();
  }

  GVariant* call_kwin(const char* method, GVariant* parameters, const GVariantType* reply, std::string& error) {
    GError* failure = nullptr;
    GVariant* result = g_dbus_connection_call_sync(connection, kKWinService, kScriptingPath, kScriptingInterface,
                                                   method, parameters, reply, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                   &failure);
    if (result == nullptr) error = error_text(failure);
    return result;
  }

  // Everything up to the script's start, on the bus thread; an explanation
  // for the user when something is missing.
  std::optional<std::string> set_up() {
    const std::string script = options.script.string();
    std::error_code missing;
    if (!fs::is_regular_file(options.script, missing)) {
      return "Quorvin's KWin window script is missing: " + script +
             " does not exist, so the window in front cannot be watched (reinstall Quorvin)";
    }
    // KWin reads the command scripts as this user; nobody else may write
    // them.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(runtime && *runtime ? runtime : (tmp && *tmp ? tmp : "/tmp")) +
                        "/quorvin-kwin-XXXXXX";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
      return "Cannot create a private folder for KWin's command scripts in " +
             fs::path(templ).parent_path().string() + ": " + std::strerror(errno);
    }
    command_dir = buffer.data();
    GError* failure = nullptr;
    if (options.bus_address.empty()) {
      gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
      if (address == nullptr) return "There is no session bus to reach KWin on: " + error_text(failure);
      options.bus_address = address;
      g_free(address);
    }
    connection = g_dbus_connection_new_for_address_sync(
        options.bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    if (connection == nullptr) return "Cannot connect to the session bus to reach KWin: " + error_text(failure);
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    g_signal_connect(connection, "closed", G_CALLBACK(on_closed), this);

    // Who KWin is, now and from here on.
    owner_watch = g_dbus_connection_signal_subscribe(connection, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                     "NameOwnerChanged", "/org/freedesktop/DBus", kKWinService,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, this, nullptr);
    GVariant* owner = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner",
                                                  g_variant_new("(s)", kKWinService), G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
    if (owner == nullptr) {
      g_clear_error(&failure);
      return std::string("KWin is not on the session bus (nothing owns ") + kKWinService +
             "), so its window script cannot be loaded";
    }
    {
      const gchar* unique = nullptr;
      g_variant_get(owner, "(&s)", &unique);
      std::lock_guard<std::mutex> lock(mutex);
      kwin_owner = unique;
    }
    g_variant_unref(owner);

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
    registration = g_dbus_connection_register_object(connection, kKWinWatchPath, node->interfaces[0], &vtable, this,
                                                     nullptr, &failure);
    g_dbus_node_info_unref(node);
    if (registration == 0) return "Cannot publish the object KWin's window script reports to: " + error_text(failure);

    GVariant* request = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kKWinWatchService, 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
    if (request == nullptr) {
      return std::string("Cannot take the name ") + kKWinWatchService + " on the session bus: " + error_text(failure);
    }
    guint32 answer = 0;
    g_variant_get(request, "(u)", &answer);
    g_variant_unref(request);
    if (answer != 1 /* PRIMARY_OWNER */ && answer != 4 /* ALREADY_OWNER */) {
      return std::string("Another program owns ") + kKWinWatchService +
             " on the session bus (is Quorvin already running?), so KWin's window script cannot report here";
    }

    // A script of ours left behind by a run that ended without unloading it
    // would report too, and KWin refuses a second one under the same name.
    std::string error;
    if (GVariant* loaded = call_kwin("isScriptLoaded", g_variant_new("(s)", options.plugin_name.c_str()),
                                     G_VARIANT_TYPE("(b)"), error)) {
      gboolean yes = FALSE;
      g_variant_get(loaded, "(b)", &yes);
      g_variant_unref(loaded);
      if (yes) {
        if (GVariant* unloaded = call_kwin("unloadScript", g_variant_new("(s)", options.plugin_name.c_str()),
                                           G_VARIANT_TYPE("(b)"), error)) {
          g_variant_unref(unloaded);
        }
      }
    }
    GVariant* id = call_kwin("loadScript", g_variant_new("(ss)", script.c_str(), options.plugin_name.c_str()),
                             G_VARIANT_TYPE("(i)"), error);
    if (id == nullptr) return "KWin refused to load the window script " + script + ": " + error;
    gint32 number = -1;
    g_variant_get(id, "(i)", &number);
    g_variant_unref(id);
    if (number < 0) {
      return "KWin refused to load the window script " + script + ": loadScript answered " + std::to_string(number);
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      script_loaded = true;
    }
    // KWin 5.27 runs a loaded script only on start(), which starts every
    // script loaded and not yet running.
    if (GVariant* started = call_kwin("start", nullptr, nullptr, error)) {
      g_variant_unref(started);
    } else {
      return "KWin loaded the window script " + script + " but would not start it: " + error;
    }
    return std::nullopt;
  }

  void unload() {
    bool loaded;
    {
      std::lock_guard<std::mutex> lock(mutex);
      loaded = script_loaded;
      script_loaded = false;
    }
    if (!loaded || connection == nullptr || g_dbus_connection_is_closed(connection)) return;
    std::string error;
    if (GVariant* answer = call_kwin("unloadScript", g_variant_new("(s)", options.plugin_name.c_str()),
                                     G_VARIANT_TYPE("(b)"), error)) {
      g_variant_unref(answer);
    } else {
      warn_line("[Telemetry Loop] Could not unload KWin's window script: " + error);
    }
  }

  void tear_down() {
    if (!command_dir.empty()) {
      std::error_code ignored;
      fs::remove_all(command_dir, ignored);
    }
    if (connection != nullptr) {
      if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
      if (owner_watch != 0) g_dbus_connection_signal_unsubscribe(connection, owner_watch);
      g_signal_handlers_disconnect_by_data(connection, this);
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
      connection = nullptr;
    }
  }

  // The one-shot script that acts on one window and reports what KWin then
  // says about it. The values come from KWin's own reports, and go in as
  // JSON literals (ASCII-only), so no handle can change what the script does.
  static std::string command_script(std::uint64_t id, const char* action, const std::string& handle) {
    auto literal = [](const std::string& text) { return nlohmann::json(text).dump(-1, ' ', true); };
    return "(function () {\n"
           "    var id = " + std::to_string(id) + ";\n"
           "    var action = " + literal(action) + ";\n"
           "    var handle = " + literal(handle) + ";\n"
           "    var kwin6 = typeof workspace.windowList === \"function\";\n"
           "    var list = kwin6 ? workspace.windowList() : workspace.clientList();\n"
           "    var done = { id: id, found: false, minimized: false, active: false };\n"
           "    for (var i = 0; i < list.length; i++) {\n"
           "        var w = list[i];\n"
           "        if (String(w.internalId) !== handle) continue;\n"
           "        done.found = true;\n"
           "        if (action === \"activate\") {\n"
           "            if (w.minimized) w.minimized = false;\n"
           "            if (kwin6) workspace.activeWindow = w; else workspace.activeClient = w;\n"
           "        } else if (action === \"minimize\") {\n"
           "            w.minimized = true;\n"
           "        }\n"
           "        done.minimized = !!w.minimized;\n"
           "        done.active = (kwin6 ? workspace.activeWindow : workspace.activeClient) === w;\n"
           "    }\n"
           "    callDBus(" + literal(kKWinWatchService) + ", " + literal(kKWinWatchPath) + ", " +
           literal(kKWinWatchInterface) + ", \"CommandDone\", JSON.stringify(done));\n"
           "})();\n";
  }

  tl::expected<KWinCommandOutcome, std::string> command(const char* action, const std::string& handle,
                                                        std::chrono::milliseconds timeout) {
    std::uint64_t id;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!healthy) return tl::unexpected<std::string>("KWin is gone from the session bus");
      id = next_command++;
      outcomes[id] = std::nullopt;
    }
    auto forget = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      outcomes.erase(id);
    };
    const std::string name = options.plugin_name + "-command-" + std::to_string(id);
    const fs::path file = command_dir / (name + ".js");
    {
      std::ofstream out(file, std::ios::trunc);
      out << command_script(id, action, handle);
      if (!out) {
        forget();
        return tl::unexpected<std::string>("Cannot write the KWin command script " + file.string());
      }
    }
    std::string error;
    std::optional<std::string> problem;
    if (GVariant* loaded = call_kwin("loadScript", g_variant_new("(ss)", file.c_str(), name.c_str()),
                                     G_VARIANT_TYPE("(i)"), error)) {
      gint32 number = -1;
      g_variant_get(loaded, "(i)", &number);
      g_variant_unref(loaded);
      if (number < 0) problem = "KWin refused the command script: loadScript answered " + std::to_string(number);
    } else {
      problem = "KWin refused the command script: " + error;
    }
    if (!problem) {
      if (GVariant* started = call_kwin("start", nullptr, nullptr, error)) {
        g_variant_unref(started);
      } else {
        problem = "KWin would not start the command script: " + error;
      }
    }
    std::optional<KWinCommandOutcome> outcome;
    if (!problem) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, timeout, [&] { return outcomes[id].has_value() || !healthy; });
      outcome = outcomes[id];
    }
    forget();
    if (GVariant* unloaded = call_kwin("unloadScript", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                                       error)) {
      g_variant_unref(unloaded);
    }
    std::error_code ignored;
    fs::remove(file, ignored);
    if (problem) return tl::unexpected<std::string>(*problem);
    if (!outcome) return tl::unexpected<std::string>("KWin's command script did not answer in time");
    return *outcome;
  }
};

KWinDesktop::KWinDesktop(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

KWinDesktop::~KWinDesktop() {
  impl_->unload();
  if (impl_->loop != nullptr) g_main_loop_quit(impl_->loop);
  if (impl_->thread.joinable()) impl_->thread.join();
}

tl::expected<std::shared_ptr<KWinDesktop>, std::string> KWinDesktop::connect(const KWinWatchOptions& options) {
  auto impl = std::make_shared<Impl>();
  impl->options = options;
  impl->context = g_main_context_new();
  impl->loop = g_main_loop_new(impl->context, FALSE);

  std::mutex setup_mutex;
  std::condition_variable setup_done;
  bool set_up = false;
  std::optional<std::string> problem;
  Impl* raw = impl.get();
  impl->thread = std::thread([&, raw] {
    // Method calls and signals are dispatched in the context that is the
    // thread's default when they are registered.
    g_main_context_push_thread_default(raw->context);
    auto outcome = raw->set_up();
    {
      std::lock_guard<std::mutex> lock(setup_mutex);
      problem = outcome;
      set_up = true;
    }
    setup_done.notify_all();
    if (outcome) {
      raw->unload();
    } else {
      g_main_loop_run(raw->loop);
    }
    raw->tear_down();
    g_main_context_pop_thread_default(raw->context);
  });
  {
    std::unique_lock<std::mutex> lock(setup_mutex);
    setup_done.wait(lock, [&] { return set_up; });
  }
  auto desktop = std::shared_ptr<KWinDesktop>(new KWinDesktop(impl));
  if (problem) return tl::unexpected<std::string>(*problem);
  std::unique_lock<std::mutex> lock(impl->mutex);
  if (!impl->changed.wait_for(lock, options.first_report_timeout, [&] { return impl->reported || !impl->healthy; }) ||
      !impl->reported) {
    const auto seconds = std::to_string(options.first_report_timeout.count() / 1000.0).substr(0, 3);
    lock.unlock();
    desktop.reset();  // unloads it
    return tl::unexpected<std::string>("KWin loaded the window script " + options.script.string() +
                                       " but it never reported back (within " + seconds +
                                       " s): it failed to run, see KWin's log for the script's error");
  }
  return desktop;
}

std::optional<KWinWindow> KWinDesktop::active() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->active_locked();
}

std::vector<KWinWindow> KWinDesktop::windows() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::pair<std::uint64_t, const KWinWindow*>> order;
  for (const auto& [handle, window] : impl_->windows) {
    auto seen = impl_->last_active.find(handle);
    order.emplace_back(seen == impl_->last_active.end() ? 0 : seen->second, &window);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<KWinWindow> all;
  for (const auto& [stamp, window] : order) all.push_back(*window);
  return all;
}

int KWinDesktop::kwin_version() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->kwin_version;
}

bool KWinDesktop::healthy() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->healthy;
}

std::uint64_t KWinDesktop::refused_calls() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->refused;
}

std::shared_ptr<void> KWinDesktop::watch(std::function<void()> changed) {
  return impl_->watchers->add(std::move(changed));
}

tl::expected<KWinCommandOutcome, std::string> KWinDesktop::activate(const std::string& handle,
                                                                    std::chrono::milliseconds timeout) {
  return impl_->command("activate", handle, timeout);
}

tl::expected<KWinCommandOutcome, std::string> KWinDesktop::minimize(const std::string& handle,
                                                                    std::chrono::milliseconds timeout) {
  return impl_->command("minimize", handle, timeout);
}

fs::path kwin_watch_script() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const fs::path dir = error ? fs::path() : self.parent_path();
  const fs::path installed = dir / ".." / "share" / "quorvin" / "kwin" / "quorvin-watch.js";
  for (const fs::path& candidate : {dir / "kwin" / "quorvin-watch.js", installed}) {
    std::error_code missing;
    if (!dir.empty() && fs::is_regular_file(candidate, missing)) return candidate.lexically_normal();
  }
  return installed.lexically_normal();
}

}  // namespace quorvin::telemetry
