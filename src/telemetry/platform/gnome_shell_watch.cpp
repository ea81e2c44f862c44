#include "telemetry/platform/gnome_shell_watch.h"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace quorvin::telemetry {

namespace {

constexpr const char* kShellName = "org.gnome.Shell";

std::optional<std::string> nonempty(const gchar* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::string(text);
}

// The window part of the extension's tuples: (t s s s s u) from `first` on.
GnomeWindow window_from(GVariant* tuple, gsize first) {
  GnomeWindow window;
  GVariant* child = g_variant_get_child_value(tuple, first);
  window.handle = g_variant_get_uint64(child);
  g_variant_unref(child);
  auto text = [&](gsize index) {
    GVariant* value = g_variant_get_child_value(tuple, index);
    auto out = nonempty(g_variant_get_string(value, nullptr));
    g_variant_unref(value);
    return out;
  };
  window.wm_class = text(first + 1);
  window.app_id = text(first + 2);
  window.sandboxed_app_id = text(first + 3);
  window.title = text(first + 4);
  child = g_variant_get_child_value(tuple, first + 5);
  const guint32 pid = g_variant_get_uint32(child);
  g_variant_unref(child);
  if (pid > 0) window.pid = pid;
  return window;
}

// The focus tuple (b t s s s s u): nothing when no window has the focus.
std::optional<GnomeWindow> focus_from(GVariant* tuple) {
  GVariant* focused = g_variant_get_child_value(tuple, 0);
  const bool has_focus = g_variant_get_boolean(focused);
  g_variant_unref(focused);
  if (!has_focus) return std::nullopt;
  return window_from(tuple, 1);
}

std::string error_text(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// The session bus's address without ever launching one (autolaunch would
// start a bus for an X display that may not be ours).
tl::expected<std::string, std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
    return std::string(address);
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    std::error_code ec;
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    if (std::filesystem::exists(socket, ec)) return "unix:path=" + socket.string();
  }
  return tl::unexpected<std::string>("There is no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
}

}  // namespace

struct GnomeShellWatch::Impl {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GCancellable* cancellable = nullptr;
  GDBusConnection* connection = nullptr;
  std::thread thread;
  std::atomic<int> pending{0};

  mutable std::mutex mutex;
  std::condition_variable settled;
  bool started = false;  // the thread set up (or failed to)
  std::string start_error;
  bool first_answer = false;
  bool closed = false;
  // The unique name owning org.gnome.Shell; "" when none does.
  std::string owner;
  // Bumped at each change of owner, so a late answer from an old shell is
  // not taken for the new one's.
  std::uint64_t generation = 0;
  bool running = false;
  std::optional<GnomeWindow> focus;

  std::mutex watch_mutex;
  std::map<std::uint64_t, std::function<void()>> watchers;
  std::uint64_t next_watcher = 0;

  void notify() {
    std::lock_guard<std::mutex> lock(watch_mutex);
    for (auto& [id, changed] : watchers) changed();
  }

  // Runs on the watch thread.
  void run(const std::string& address);
  void ask_owner();
  void ask_focus(const std::string& name, std::uint64_t for_generation);
  void set_owner(const std::string& name);

  static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* parameters, gpointer data);
  static void on_focus_changed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                               GVariant* parameters, gpointer data);
  static void on_stopped(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant*,
                         gpointer data);
  static void on_closed(GDBusConnection*, gboolean, GError*, gpointer data);

  tl::expected<GVariant*, std::string> call(const char* path, const char* interface, const char* method,
                                            GVariant* parameters, const char* reply_type,
                                            std::chrono::milliseconds timeout, bool to_shell_owner = true);
};

void GnomeShellWatch::Impl::run(const std::string& address) {
  g_main_context_push_thread_default(context);
  GError* error = nullptr;
  connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable, &error);
  if (connection == nullptr) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      started = true;
      start_error = "Cannot connect to the session bus: " + error_text(error);
    }
    settled.notify_all();
    g_main_context_pop_thread_default(context);
    return;
  }
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  const gulong closed_handler = g_signal_connect(connection, "closed", G_CALLBACK(on_closed), this);
  const guint owner_subscription = g_dbus_connection_signal_subscribe(
      connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
      kShellName, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, this, nullptr);
  // Any sender may emit a signal of this name; on_focus_changed keeps only
  // the shell's own.
  const guint focus_subscription =
      g_dbus_connection_signal_subscribe(connection, nullptr, kGnomeWatchInterface, "FocusChanged", kGnomeWatchPath,
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_focus_changed, this, nullptr);
  const guint stopped_subscription =
      g_dbus_connection_signal_subscribe(connection, nullptr, kGnomeWatchInterface, "Stopped", kGnomeWatchPath,
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_stopped, this, nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex);
    started = true;
  }
  settled.notify_all();
  ask_owner();
  g_main_loop_run(loop);

  g_dbus_connection_signal_unsubscribe(connection, stopped_subscription);
  g_dbus_connection_signal_unsubscribe(connection, focus_subscription);
  g_dbus_connection_signal_unsubscribe(connection, owner_subscription);
  g_signal_handler_disconnect(connection, closed_handler);
  // Every answer still on its way comes back cancelled; wait for them, since
  // each one holds this object.
  g_cancellable_cancel(cancellable);
  while (pending.load() > 0) g_main_context_iteration(context, TRUE);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  connection = nullptr;
  g_main_context_pop_thread_default(context);
}

void GnomeShellWatch::Impl::ask_owner() {
  ++pending;
  g_dbus_connection_call(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", kShellName), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        std::string name;
        if (reply != nullptr) {
          const gchar* owner = nullptr;
          g_variant_get(reply, "(&s)", &owner);
          name = owner;
          g_variant_unref(reply);
        }
        if (error != nullptr) g_error_free(error);
        if (!cancelled) self->set_owner(name);
        --self->pending;
      },
      this);
}

void GnomeShellWatch::Impl::set_owner(const std::string& name) {
  std::uint64_t for_generation;
  {
    std::lock_guard<std::mutex> lock(mutex);
    owner = name;
    for_generation = ++generation;
    running = false;
    focus.reset();
    if (name.empty()) first_answer = true;
  }
  if (name.empty()) settled.notify_all();
  notify();
  if (!name.empty()) ask_focus(name, for_generation);
}

void GnomeShellWatch::Impl::ask_focus(const std::string& name, std::uint64_t for_generation) {
  struct Ask {
    Impl* self;
    std::uint64_t generation;
  };
  ++pending;
  g_dbus_connection_call(
      connection, name.c_str(), kGnomeWatchPath, kGnomeWatchInterface, "GetFocus", nullptr,
      G_VARIANT_TYPE("(btssssu)"), G_DBUS_CALL_FLAGS_NONE, 5000, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* ask = static_cast<Ask*>(data);
        Impl* self = ask->self;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (!cancelled) {
          bool changed = false;
          {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (ask->generation == self->generation) {
              // An error (no such object, no such method) means the shell
              // runs without the extension.
              self->running = reply != nullptr;
              self->focus = reply != nullptr ? focus_from(reply) : std::nullopt;
              self->first_answer = true;
              changed = true;
            }
          }
          if (changed) {
            self->settled.notify_all();
            self->notify();
          }
        }
        if (reply != nullptr) g_variant_unref(reply);
        if (error != nullptr) g_error_free(error);
        --self->pending;
        delete ask;
      },
      new Ask{this, for_generation});
}

void GnomeShellWatch::Impl::on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                             GVariant* parameters, gpointer data) {
  const gchar* name = nullptr;
  const gchar* old_owner = nullptr;
  const gchar* new_owner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
  static_cast<Impl*>(data)->set_owner(new_owner);
}

void GnomeShellWatch::Impl::on_focus_changed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                             const gchar*, GVariant* parameters, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(btssssu)"))) return;
  {
    std::lock_guard<std::mutex> lock(self->mutex);
    if (sender == nullptr || self->owner.empty() || self->owner != sender) return;
    self->running = true;
    self->focus = focus_from(parameters);
  }
  self->notify();
}

void GnomeShellWatch::Impl::on_stopped(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                       const gchar*, GVariant*, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  {
    std::lock_guard<std::mutex> lock(self->mutex);
    if (sender == nullptr || self->owner.empty() || self->owner != sender) return;
    self->running = false;
    self->focus.reset();
  }
  self->notify();
}

void GnomeShellWatch::Impl::on_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  {
    std::lock_guard<std::mutex> lock(self->mutex);
    self->closed = true;
    self->running = false;
    self->owner.clear();
    self->focus.reset();
    self->first_answer = true;
  }
  self->settled.notify_all();
  self->notify();
}

tl::expected<GVariant*, std::string> GnomeShellWatch::Impl::call(const char* path, const char* interface,
                                                                 const char* method, GVariant* parameters,
                                                                 const char* reply_type,
                                                                 std::chrono::milliseconds timeout,
                                                                 bool to_shell_owner) {
  std::string destination;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (closed) {
      if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
      return tl::unexpected<std::string>("Lost the connection to the session bus");
    }
    destination = to_shell_owner ? owner : std::string();
  }
  if (to_shell_owner && destination.empty()) {
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return tl::unexpected<std::string>("GNOME Shell is not running");
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection, to_shell_owner ? destination.c_str() : nullptr, path,
                                                interface, method, parameters, G_VARIANT_TYPE(reply_type),
                                                G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeout.count()),
                                                nullptr, &error);
  if (reply == nullptr) return tl::unexpected<std::string>(error_text(error));
  return reply;
}

tl::expected<std::shared_ptr<GnomeShellWatch>, std::string> GnomeShellWatch::connect(
    const std::string& bus_address, std::chrono::milliseconds first_answer) {
  std::string address = bus_address;
  if (address.empty()) {
    auto found = session_bus_address();
    if (!found) return tl::unexpected<std::string>(found.error());
    address = *found;
  }
  auto impl = std::make_shared<Impl>();
  impl->context = g_main_context_new();
  impl->loop = g_main_loop_new(impl->context, FALSE);
  impl->cancellable = g_cancellable_new();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw, address] { raw->run(address); });
  std::shared_ptr<GnomeShellWatch> watch(new GnomeShellWatch(impl));
  std::unique_lock<std::mutex> lock(impl->mutex);
  impl->settled.wait(lock, [&] { return impl->started; });
  if (!impl->start_error.empty()) return tl::unexpected<std::string>(impl->start_error);
  // The first answer says whether the extension runs; a shell slow to
  // answer is asked no longer than this, and the watch settles later.
  impl->settled.wait_for(lock, first_answer, [&] { return impl->first_answer; });
  return watch;
}

GnomeShellWatch::GnomeShellWatch(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

GnomeShellWatch::~GnomeShellWatch() {
  // Quit from inside the loop: a quit asked before the loop started running
  // would be lost.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop, nullptr);
  g_source_attach(quit, impl_->context);
  g_source_unref(quit);
  if (impl_->thread.joinable()) impl_->thread.join();
  g_object_unref(impl_->cancellable);
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

bool GnomeShellWatch::shell_present() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return !impl_->owner.empty();
}

bool GnomeShellWatch::extension_running() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->running;
}

std::optional<GnomeWindow> GnomeShellWatch::focused() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->focus;
}

bool GnomeShellWatch::healthy() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return !impl_->closed;
}

std::shared_ptr<void> GnomeShellWatch::watch(std::function<void()> changed) {
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> lock(impl_->watch_mutex);
    id = impl_->next_watcher++;
    impl_->watchers.emplace(id, std::move(changed));
  }
  std::weak_ptr<Impl> weak = impl_;
  // Dropping the handle waits for a call in progress, so the watcher's
  // owner may go away right after.
  return std::shared_ptr<void>(nullptr, [weak, id](void*) {
    if (auto impl = weak.lock()) {
      std::lock_guard<std::mutex> lock(impl->watch_mutex);
      impl->watchers.erase(id);
    }
  });
}

void GnomeShellWatch::recheck() {
  g_main_context_invoke(
      impl_->context,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Impl*>(data);
        if (self->connection != nullptr) self->ask_owner();
        return G_SOURCE_REMOVE;
      },
      impl_.get());
}

tl::expected<std::vector<GnomeWindow>, std::string> GnomeShellWatch::windows(std::chrono::milliseconds timeout) {
  auto reply = impl_->call(kGnomeWatchPath, kGnomeWatchInterface, "ListWindows", nullptr, "(a(tssssu))", timeout);
  if (!reply) return tl::unexpected<std::string>(reply.error());
  std::vector<GnomeWindow> out;
  GVariant* list = g_variant_get_child_value(*reply, 0);
  const gsize count = g_variant_n_children(list);
  for (gsize i = 0; i < count; ++i) {
    GVariant* item = g_variant_get_child_value(list, i);
    out.push_back(window_from(item, 0));
    g_variant_unref(item);
  }
  g_variant_unref(list);
  g_variant_unref(*reply);
  return out;
}

namespace {

tl::expected<bool, std::string> boolean_reply(tl::expected<GVariant*, std::string> reply) {
  if (!reply) return tl::unexpected<std::string>(reply.error());
  gboolean done = FALSE;
  g_variant_get(*reply, "(b)", &done);
  g_variant_unref(*reply);
  return done != FALSE;
}

}  // namespace

tl::expected<bool, std::string> GnomeShellWatch::activate(std::uint64_t handle, std::chrono::milliseconds timeout) {
  return boolean_reply(impl_->call(kGnomeWatchPath, kGnomeWatchInterface, "Activate",
                                   g_variant_new("(t)", static_cast<guint64>(handle)), "(b)", timeout));
}

tl::expected<bool, std::string> GnomeShellWatch::minimize(std::uint64_t handle, std::chrono::milliseconds timeout) {
  return boolean_reply(impl_->call(kGnomeWatchPath, kGnomeWatchInterface, "Minimize",
                                   g_variant_new("(t)", static_cast<guint64>(handle)), "(b)", timeout));
}

tl::expected<std::uint64_t, std::string> GnomeShellWatch::idle_time_ms(std::chrono::milliseconds timeout) {
  // Mutter serves the idle monitor on the shell's own connection.
  auto reply = impl_->call("/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor", "GetIdletime",
                           nullptr, "(t)", timeout);
  if (!reply) return tl::unexpected<std::string>(reply.error());
  guint64 idle = 0;
  g_variant_get(*reply, "(t)", &idle);
  g_variant_unref(*reply);
  return static_cast<std::uint64_t>(idle);
}

tl::expected<std::string, std::string> GnomeShellWatch::shell_version(std::chrono::milliseconds timeout) {
  auto reply = impl_->call("/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.gnome.Shell", "ShellVersion"), "(v)", timeout);
  if (!reply) return tl::unexpected<std::string>(reply.error());
  GVariant* boxed = nullptr;
  g_variant_get(*reply, "(v)", &boxed);
  std::string version;
  if (g_variant_is_of_type(boxed, G_VARIANT_TYPE_STRING)) version = g_variant_get_string(boxed, nullptr);
  g_variant_unref(boxed);
  g_variant_unref(*reply);
  if (version.empty()) return tl::unexpected<std::string>("GNOME Shell did not say its version");
  return version;
}

}  // namespace quorvin::telemetry
