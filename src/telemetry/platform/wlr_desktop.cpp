#include "telemetry/platform/wlr_desktop.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <thread>

#include <nlohmann/json.hpp>
#include <wayland-client.h>

#include "support/sway_ipc.h"
#include "telemetry/platform/change_watchers.h"
#include "telemetry/platform/wayland_loop.h"
#include "telemetry/telemetry_log.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace quorvin::telemetry {

namespace {

// The protocol version both sway 1.7 and 1.10 speak; nothing newer is used.
constexpr std::uint32_t kManagerVersion = 3;

// A sway container that is a window, as the IPC describes it.
struct SwayWindow {
  std::optional<std::string> app_id;
  std::optional<std::string> title;
  std::optional<std::uint32_t> pid;
  bool focused = false;
};

std::optional<std::string> json_text(const nlohmann::json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

SwayWindow sway_window(const nlohmann::json& node) {
  SwayWindow window;
  window.app_id = json_text(node, "app_id");
  if (!window.app_id) {
    // An X11 client under XWayland names its class instead.
    auto props = node.find("window_properties");
    if (props != node.end() && props->is_object()) window.app_id = json_text(*props, "class");
  }
  window.title = json_text(node, "name");
  auto pid = node.find("pid");
  if (pid != node.end() && pid->is_number_unsigned()) window.pid = pid->get<std::uint32_t>();
  auto focused = node.find("focused");
  window.focused = focused != node.end() && focused->is_boolean() && focused->get<bool>();
  return window;
}

void collect_windows(const nlohmann::json& node, std::map<std::int64_t, SwayWindow>& out) {
  if (!node.is_object()) return;
  if (node.contains("pid") && node.contains("id") && node["id"].is_number_integer()) {
    out[node["id"].get<std::int64_t>()] = sway_window(node);
  }
  for (const char* key : {"nodes", "floating_nodes"}) {
    auto children = node.find(key);
    if (children == node.end() || !children->is_array()) continue;
    for (const auto& child : *children) collect_windows(child, out);
  }
}

}  // namespace

struct WlrDesktop::Impl {
  struct Handle {
    Impl* impl = nullptr;
    zwlr_foreign_toplevel_handle_v1* proxy = nullptr;
    WlrToplevel current;
    WlrToplevel pending;
  };

  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwlr_foreign_toplevel_manager_v1* manager = nullptr;
  int wake = -1;
  int ipc = -1;
  std::string ipc_buffer;
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable answered;
  bool healthy = true;
  bool stopping = false;
  std::uint64_t next_handle = 1;
  std::map<std::uint64_t, std::unique_ptr<Handle>> handles;
  std::map<std::int64_t, SwayWindow> sway_windows;
  std::shared_ptr<ChangeWatchers> watchers = std::make_shared<ChangeWatchers>();
  // Set during dispatch when a watcher must hear of it afterwards.
  bool notify = false;
  std::uint64_t syncs_done = 0;

  ~Impl() {
    for (auto& [id, handle] : handles) zwlr_foreign_toplevel_handle_v1_destroy(handle->proxy);
    handles.clear();
    if (manager != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager);
    if (seat != nullptr) wl_seat_destroy(seat);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) wl_display_disconnect(display);
    if (wake >= 0) ::close(wake);
    if (ipc >= 0) ::close(ipc);
  }

  WlrToplevel with_pid(WlrToplevel toplevel) const {
    // The protocol and the IPC share no identifier: the IPC window of the same
    // application that is focused with it, else the one with its title.
    const SwayWindow* best = nullptr;
    for (const auto& [id, window] : sway_windows) {
      if (!window.app_id || window.app_id != toplevel.app_id) continue;
      if (toplevel.activated && window.focused) {
        best = &window;
        break;
      }
      if (!best && window.title == toplevel.title) best = &window;
    }
    if (best) toplevel.pid = best->pid;
    return toplevel;
  }

  const Handle* active_handle() const {
    for (const auto& [id, handle] : handles) {
      if (handle->current.activated) return handle.get();
    }
    return nullptr;
  }

  // --- Wayland events (on the connection's thread, under `mutex`) ---

  static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version) {
    auto* self = static_cast<Impl*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat == nullptr) {
      self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 &&
               self->manager == nullptr) {
      self->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
          registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kManagerVersion)));
      zwlr_foreign_toplevel_manager_v1_add_listener(self->manager, &kManagerListener, self);
    }
  }
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}
  static constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

  static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* proxy) {
    auto* self = static_cast<Impl*>(data);
    auto handle = std::make_unique<Handle>();
    handle->impl = self;
    handle->proxy = proxy;
    handle->current.handle = handle->pending.handle = self->next_handle++;
    zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &kHandleListener, handle.get());
    self->handles[handle->current.handle] = std::move(handle);
  }
  static void on_finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    static_cast<Impl*>(data)->healthy = false;
  }
  static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener{on_toplevel, on_finished};

  static std::optional<std::string> text(const char* value) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  }
  static void on_title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    static_cast<Handle*>(data)->pending.title = text(title);
  }
  static void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
    static_cast<Handle*>(data)->pending.app_id = text(app_id);
  }
  static void on_output_enter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void on_output_leave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    auto* handle = static_cast<Handle*>(data);
    handle->pending.activated = false;
    handle->pending.minimized = false;
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
      if (begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) handle->pending.activated = true;
      if (begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) handle->pending.minimized = true;
    }
  }
  static void on_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* handle = static_cast<Handle*>(data);
    const WlrToplevel& was = handle->current;
    const WlrToplevel& now = handle->pending;
    // A change the sample would show: this window came forward or left, or the
    // one in front was renamed.
    if (was.activated != now.activated || (now.activated && (was.app_id != now.app_id || was.title != now.title))) {
      handle->impl->notify = true;
    }
    handle->current = handle->pending;
  }
  static void on_closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* handle = static_cast<Handle*>(data);
    Impl* self = handle->impl;
    if (handle->current.activated) self->notify = true;
    zwlr_foreign_toplevel_handle_v1_destroy(handle->proxy);
    self->handles.erase(handle->current.handle);
  }
  static void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
  static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandleListener{
      on_title, on_app_id, on_output_enter, on_output_leave, on_state, on_done, on_closed, on_parent};

  static void on_sync(void* data, wl_callback* callback, std::uint32_t) {
    auto* self = static_cast<Impl*>(data);
    ++self->syncs_done;
    wl_callback_destroy(callback);
    self->answered.notify_all();
  }
  static constexpr wl_callback_listener kSyncListener{on_sync};

  // --- sway's IPC ---

  bool ipc_send(std::uint32_t type, const std::string& payload) { return sway_ipc_send(ipc, type, payload); }

  // Reads what the IPC sent; false when it closed.
  bool ipc_read() {
    char chunk[65536];
    ssize_t n = ::recv(ipc, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) return false;
    ipc_buffer.append(chunk, static_cast<std::size_t>(n));
    for (;;) {
      auto frame = take_sway_ipc_frame(ipc_buffer);
      if (!frame) return false;
      if (!*frame) break;
      const std::uint32_t type = (*frame)->type;
      const nlohmann::json& payload = (*frame)->payload;
      std::lock_guard<std::mutex> lock(mutex);
      if (type == kSwayGetTree) {
        sway_windows.clear();
        collect_windows(payload, sway_windows);
      } else if (type == kSwayWindowEvent && payload.is_object()) {
        apply_window_event(payload);
      }
    }
    return true;
  }

  void apply_window_event(const nlohmann::json& event) {
    auto change = json_text(event, "change");
    auto container = event.find("container");
    if (!change || container == event.end() || !container->is_object() || !(*container)["id"].is_number_integer()) {
      return;
    }
    const std::int64_t id = (*container)["id"].get<std::int64_t>();
    if (*change == "close") {
      sway_windows.erase(id);
      return;
    }
    SwayWindow window = sway_window(*container);
    if (*change == "focus") {
      for (auto& [other, known] : sway_windows) known.focused = false;
      window.focused = true;
      // The sample taken at the protocol's event may have missed the pid.
      notify = true;
    }
    sway_windows[id] = window;
  }

  // --- the thread ---

  void run() {
    WaylandLoopHooks hooks;
    hooks.dispatch = [this] {
      std::lock_guard<std::mutex> lock(mutex);
      dispatch_locked();
      return healthy;
    };
    hooks.before_wait = [this] {
      bool changed = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        changed = notify;
        notify = false;
      }
      if (changed) call_watchers();
    };
    hooks.extra_fds = std::span<const int>(&ipc, 1);
    hooks.extra_ready = [this](std::size_t, short) {
      if (ipc_read()) return;
      warn_line("[Telemetry Loop] sway's IPC closed; windows are sampled without their process ids");
      ::close(ipc);
      ipc = -1;
    };
    if (dispatch_until_woken(display, wake, hooks)) return;
    warn_line("[Telemetry Loop] Lost the connection to the Wayland compositor");
    std::lock_guard<std::mutex> lock(mutex);
    healthy = false;
    answered.notify_all();
  }

  void call_watchers() { watchers->call_all(); }

  void dispatch_locked() {
    if (wl_display_dispatch_pending(display) < 0) healthy = false;
  }

  // Queues a sync request; its number is reached when the compositor has
  // answered everything sent before it.
  std::uint64_t request_sync_locked() {
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &kSyncListener, this);
    std::uint64_t queued = ++syncs_queued;
    wl_display_flush(display);
    return queued;
  }
  std::uint64_t syncs_queued = 0;

  bool wait_sync_locked(std::unique_lock<std::mutex>& lock, std::uint64_t ticket, std::chrono::milliseconds timeout) {
    return answered.wait_for(lock, timeout, [&] { return syncs_done >= ticket || !healthy; }) && healthy;
  }
};

WlrDesktop::WlrDesktop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WlrDesktop::~WlrDesktop() { stop_wayland_loop(impl_->wake, impl_->thread); }

tl::expected<std::shared_ptr<WlrDesktop>, std::string> WlrDesktop::connect(const std::string& display,
                                                                          const std::string& swaysock) {
  auto impl = std::make_unique<Impl>();
  impl->display = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (impl->display == nullptr) return tl::unexpected<std::string>("Cannot connect to the Wayland compositor");
  impl->registry = wl_display_get_registry(impl->display);
  wl_registry_add_listener(impl->registry, &Impl::kRegistryListener, impl.get());
  // The first round trip binds the globals, the second brings every
  // toplevel with its first state.
  if (wl_display_roundtrip(impl->display) < 0 || wl_display_roundtrip(impl->display) < 0) {
    return tl::unexpected<std::string>("The Wayland compositor broke the connection");
  }
  if (impl->manager == nullptr) {
    return tl::unexpected<std::string>(std::string("The Wayland compositor does not offer ") +
                                       zwlr_foreign_toplevel_manager_v1_interface.name);
  }
  impl->notify = false;
  impl->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake < 0) return tl::unexpected<std::string>("Cannot create the watch's wake-up descriptor");

  if (!swaysock.empty()) {
    impl->ipc = sway_ipc_connect(swaysock);
    // The subscription's answer and the tree come back in order; events
    // start after the subscription.
    if (impl->ipc >= 0 && (!impl->ipc_send(kSwaySubscribe, "[\"window\"]") || !impl->ipc_send(kSwayGetTree, ""))) {
      ::close(impl->ipc);
      impl->ipc = -1;
    }
    if (impl->ipc < 0) warn_line("[Telemetry Loop] Cannot reach sway's IPC at $SWAYSOCK; windows have no process ids");
  }

  Impl* raw = impl.get();
  raw->thread = std::thread([raw] { raw->run(); });
  return std::shared_ptr<WlrDesktop>(new WlrDesktop(std::move(impl)));
}

std::optional<WlrToplevel> WlrDesktop::active() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const Impl::Handle* handle = impl_->active_handle();
  if (handle == nullptr) return std::nullopt;
  return impl_->with_pid(handle->current);
}

std::vector<WlrToplevel> WlrDesktop::toplevels() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<WlrToplevel> all;
  for (const auto& [id, handle] : impl_->handles) all.push_back(impl_->with_pid(handle->current));
  return all;
}

bool WlrDesktop::healthy() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->healthy;
}

std::shared_ptr<void> WlrDesktop::watch(std::function<void()> changed) {
  return impl_->watchers->add(std::move(changed));
}

bool WlrDesktop::activate(std::uint64_t handle) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end() || impl_->seat == nullptr || !impl_->healthy) return false;
  zwlr_foreign_toplevel_handle_v1_activate(it->second->proxy, impl_->seat);
  wl_display_flush(impl_->display);
  return true;
}

tl::expected<bool, std::string> WlrDesktop::minimize(std::uint64_t handle, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) return false;
  zwlr_foreign_toplevel_handle_v1_set_minimized(it->second->proxy);
  const std::uint64_t ticket = impl_->request_sync_locked();
  if (!impl_->wait_sync_locked(lock, ticket, timeout)) {
    return tl::unexpected<std::string>("The Wayland compositor did not answer the request to minimise");
  }
  it = impl_->handles.find(handle);
  return it != impl_->handles.end() && it->second->current.minimized;
}

bool WlrDesktop::sync(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (!impl_->healthy) return false;
  const std::uint64_t ticket = impl_->request_sync_locked();
  return impl_->wait_sync_locked(lock, ticket, timeout);
}

tl::expected<std::set<std::string>, std::string> wayland_registry_globals(const std::string& display) {
  wl_display* connection = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (connection == nullptr) return tl::unexpected<std::string>("Cannot connect to the Wayland compositor");
  std::set<std::string> globals;
  static constexpr wl_registry_listener listener{
      [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
        static_cast<std::set<std::string>*>(data)->insert(interface);
      },
      [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(connection);
  wl_registry_add_listener(registry, &listener, &globals);
  const bool answered = wl_display_roundtrip(connection) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(connection);
  if (!answered) return tl::unexpected<std::string>("The Wayland compositor broke the connection");
  return globals;
}

}  // namespace quorvin::telemetry
