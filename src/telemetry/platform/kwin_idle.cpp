#include "telemetry/platform/kwin_idle.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <wayland-client.h>

#include "ext-idle-notify-v1-client-protocol.h"
#include "telemetry/platform/wayland_loop.h"
#ifdef QUORVIN_HAVE_KDE_IDLE
#include "idle-client-protocol.h"
#endif

namespace quorvin::telemetry {

struct WaylandIdle::Impl {
  Clock clock;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  ext_idle_notifier_v1* notifier = nullptr;
  ext_idle_notification_v1* notification = nullptr;
#ifdef QUORVIN_HAVE_KDE_IDLE
  // KDE's older protocol, where the standard one is missing (sway 1.7).
  org_kde_kwin_idle* kde_idle = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout = nullptr;
#endif
  int wake = -1;
  std::thread thread;

  mutable std::mutex mutex;
  bool healthy = true;
  // When "idled" came; none while the user is active.
  std::optional<std::chrono::steady_clock::time_point> idled_at;

  std::mutex watchers_mutex;
  std::uint64_t next_watcher = 1;
  std::map<std::uint64_t, std::function<void()>> watchers;

  ~Impl() {
    if (notification != nullptr) ext_idle_notification_v1_destroy(notification);
    if (notifier != nullptr) ext_idle_notifier_v1_destroy(notifier);
#ifdef QUORVIN_HAVE_KDE_IDLE
    if (kde_timeout != nullptr) org_kde_kwin_idle_timeout_release(kde_timeout);
    if (kde_idle != nullptr) org_kde_kwin_idle_destroy(kde_idle);
#endif
    if (seat != nullptr) wl_seat_destroy(seat);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) wl_display_disconnect(display);
    if (wake >= 0) ::close(wake);
  }

  void call_watchers() {
    std::lock_guard<std::mutex> lock(watchers_mutex);
    for (auto& [id, watcher] : watchers) watcher();
  }

  static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t) {
    auto* self = static_cast<Impl*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat == nullptr) {
      self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && self->notifier == nullptr) {
      self->notifier =
          static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    }
#ifdef QUORVIN_HAVE_KDE_IDLE
    else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && self->kde_idle == nullptr) {
      self->kde_idle = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
#endif
  }
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}
  static constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

  static void on_idled(void* data, ext_idle_notification_v1*) { static_cast<Impl*>(data)->idled(); }
  static void on_resumed(void* data, ext_idle_notification_v1*) { static_cast<Impl*>(data)->resumed(); }
  static constexpr ext_idle_notification_v1_listener kNotificationListener{on_idled, on_resumed};
#ifdef QUORVIN_HAVE_KDE_IDLE
  // The same two events under KDE's names.
  static void on_kde_idle(void* data, org_kde_kwin_idle_timeout*) { static_cast<Impl*>(data)->idled(); }
  static void on_kde_resumed(void* data, org_kde_kwin_idle_timeout*) { static_cast<Impl*>(data)->resumed(); }
  static constexpr org_kde_kwin_idle_timeout_listener kKdeListener{on_kde_idle, on_kde_resumed};
#endif

  void idled() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      idled_at = clock();
    }
    call_watchers();
  }
  void resumed() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      idled_at.reset();
    }
    call_watchers();
  }

  void run() {
    WaylandLoopHooks hooks;
    hooks.dispatch = [this] { return wl_display_dispatch_pending(display) >= 0; };
    if (dispatch_until_woken(display, wake, hooks)) return;
    std::lock_guard<std::mutex> lock(mutex);
    healthy = false;
  }
};

WaylandIdle::WaylandIdle(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaylandIdle::~WaylandIdle() { stop_wayland_loop(impl_->wake, impl_->thread); }

tl::expected<std::shared_ptr<WaylandIdle>, std::string> WaylandIdle::connect(const std::string& display,
                                                                             Clock clock) {
  auto impl = std::make_shared<Impl>();
  impl->clock = clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); };
  impl->display = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (impl->display == nullptr) return tl::unexpected<std::string>("Cannot connect to the Wayland compositor");
  impl->registry = wl_display_get_registry(impl->display);
  wl_registry_add_listener(impl->registry, &Impl::kRegistryListener, impl.get());
  if (wl_display_roundtrip(impl->display) < 0) {
    return tl::unexpected<std::string>("The Wayland compositor broke the connection");
  }
  const auto timeout = static_cast<std::uint32_t>(kTimeout.count());
  if (impl->seat != nullptr && impl->notifier != nullptr) {
    impl->notification = ext_idle_notifier_v1_get_idle_notification(impl->notifier, timeout, impl->seat);
    ext_idle_notification_v1_add_listener(impl->notification, &Impl::kNotificationListener, impl.get());
  }
#ifdef QUORVIN_HAVE_KDE_IDLE
  else if (impl->seat != nullptr && impl->kde_idle != nullptr) {
    impl->kde_timeout = org_kde_kwin_idle_get_idle_timeout(impl->kde_idle, impl->seat, timeout);
    org_kde_kwin_idle_timeout_add_listener(impl->kde_timeout, &Impl::kKdeListener, impl.get());
  }
#endif
  else {
    return tl::unexpected<std::string>(std::string("The Wayland compositor offers no idle protocol (") +
                                       ext_idle_notifier_v1_interface.name + " or org_kde_kwin_idle)");
  }
  if (wl_display_roundtrip(impl->display) < 0) {
    return tl::unexpected<std::string>("The Wayland compositor broke the connection");
  }
  impl->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake < 0) return tl::unexpected<std::string>("Cannot create the idle watch's wake-up descriptor");
  Impl* raw = impl.get();
  raw->thread = std::thread([raw] { raw->run(); });
  return std::shared_ptr<WaylandIdle>(new WaylandIdle(std::move(impl)));
}

tl::expected<std::uint64_t, std::string> WaylandIdle::idle_seconds() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->healthy) return tl::unexpected<std::string>("Lost the connection to the Wayland compositor");
  if (!impl_->idled_at) return 0;
  const auto since_input = impl_->clock() - *impl_->idled_at + kTimeout;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_input).count());
}

bool WaylandIdle::idle() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->idled_at.has_value();
}

std::shared_ptr<void> WaylandIdle::watch(std::function<void()> changed) {
  auto impl = impl_;
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> lock(impl->watchers_mutex);
    id = impl->next_watcher++;
    impl->watchers[id] = std::move(changed);
  }
  return std::shared_ptr<void>(nullptr, [impl, id](void*) {
    std::lock_guard<std::mutex> lock(impl->watchers_mutex);
    impl->watchers.erase(id);
  });
}

}  // namespace quorvin::telemetry
