#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvin::shell {

// The capture key on a Wayland desktop, through the desktop portal's
// org.freedesktop.portal.GlobalShortcuts (KDE Plasma from 5.27, GNOME from 48;
// the wlroots portal has none). A Wayland client cannot grab a key itself: the
// portal asks the desktop to bind it, and the desktop may bind it, ask the
// user, or bind nothing. Where nothing is bound the user binds the command
// `quorvin --capture` in the desktop's keyboard settings instead, which every
// desktop offers.

// The shortcut's id in the portal session.
inline constexpr const char* kCaptureShortcutId = "capture";

// A GTK accelerator ("<Ctrl><Alt>p") as the portal's preferred trigger
// ("CTRL+ALT+p", the freedesktop shortcuts notation); empty when it does not
// parse.
std::string portal_trigger(const std::string& accelerator);

enum class ShortcutOutcome {
  // The desktop bound the capture key; Activated comes when it is pressed.
  Bound,
  // The portal answered, but its answer lists no capture shortcut (refused,
  // dismissed, or the portal could not tell which program asked).
  BoundNothing,
  // No GlobalShortcuts portal on this session bus.
  NoPortal,
};

struct ShortcutReport {
  ShortcutOutcome outcome = ShortcutOutcome::NoPortal;
  // The bound key as the desktop describes it ("Ctrl+Alt+P"), else as asked.
  std::string trigger;
  // The line to log: what was bound, or why not and what to do instead.
  std::string log_line;
};

// One portal session holding the capture shortcut, for as long as the object
// lives. Every call is asynchronous on the thread-default main context, so the
// program never waits on the portal (which may be slow to start, or ask the
// user first).
class GlobalShortcuts {
 public:
  // `activation_token`: an xdg-activation token the portal handed with the
  // press, which lets the window take the focus; empty when it sent none.
  using ActivatedHandler = std::function<void(const std::string& activation_token)>;
  using SettledHandler = std::function<void(const ShortcutReport&)>;

  // `app_id` is registered with the portal first where it offers the host
  // registry (an unsandboxed program has no app id the portal could find);
  // `accelerator` is the GTK accelerator the user configured.
  GlobalShortcuts(GDBusConnection* bus, std::string app_id, std::string accelerator, ActivatedHandler activated,
                  SettledHandler settled);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // Nothing until the portal has answered (or was found absent).
  const std::optional<ShortcutReport>& report() const { return report_; }

 private:
  void check_portal();
  void register_app();
  void create_session();
  void bind_shortcuts();
  void settle(ShortcutOutcome outcome, const std::string& detail, const std::string& trigger = "");
  // Waits for the Response of the request at `path`, then calls `next`.
  void await_response(const std::string& path, void (GlobalShortcuts::*next)(guint32, GVariant*));
  // The reply (null on an error) of one call to the portal.
  using PortalAnswer = std::function<void(GVariant* reply, GError* error)>;
  // Calls `method` of the portal asynchronously; `answered` runs unless the
  // call was cancelled, and owns neither argument.
  void call_portal(const char* interface, const char* method, GVariant* parameters, const GVariantType* reply_type,
                   PortalAnswer answered);
  // Calls the portal's `method`, a request answered later by a Response; a
  // failed call settles as BoundNothing, `failure` saying what failed.
  void call_request(const char* method, GVariant* parameters, const char* failure);
  void on_session_created(guint32 code, GVariant* results);
  void on_bound(guint32 code, GVariant* results);
  std::string request_path(const std::string& token) const;
  std::string next_token();

  static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                          gpointer self);
  static void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                           gpointer self);

  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::string app_id_;
  std::string accelerator_;
  ActivatedHandler activated_;
  SettledHandler settled_;
  std::optional<ShortcutReport> report_;

  std::string session_handle_;
  std::string awaited_path_;
  void (GlobalShortcuts::*awaited_next_)(guint32, GVariant*) = nullptr;
  guint response_subscription_ = 0;
  guint activated_subscription_ = 0;
  unsigned tokens_ = 0;
  guint idle_source_ = 0;
};

}  // namespace quorvin::shell
