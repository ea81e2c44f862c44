#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "support/clock.h"
#include "telemetry/browser_tab_info.h"

namespace quorvin::telemetry::companion {

// The way back to the native host behind one connection.
class CompanionLink {
 public:
  virtual ~CompanionLink() = default;
  // False when the connection is gone.
  virtual bool send(const Json& message) = 0;
};

// What the program knows of the browsers' companions: each connected host's
// browser and the latest report of its extension. Reports arrive on the
// listener's thread; the monitor and the close command ask from theirs.
//
// Messages (JSON objects with a "type"):
//   "hello"  {browserPid, browserExe} from the host, {brand} from the extension
//   "tab"    {url, title, at, focused, tabId, windowId}: the active tab of the
//            browser's focused window; `focused` when the window has just
//            gained the focus
//   "blur"   {at}: no window of this browser that may be reported has focus
//   "closed" {id, ok}: the answer to a "close-tab" {id} the program sent
//   "activated" {id, ok}: the answer to an "activate-tab" {id, tabId}
// `at` is the browser's clock in ms since the epoch; messages without it are
// stamped on arrival.
class CompanionHub {
 public:
  using ConnectionId = std::uint64_t;

  explicit CompanionHub(const Clock& clock) : clock_(clock) {}

  ConnectionId connect(std::shared_ptr<CompanionLink> link);
  void receive(ConnectionId id, const Json& message);
  void disconnect(ConnectionId id);

  // The active tab of the browser that owns a window: the browser whose
  // process is the window's `pid`, else one whose executable or brand the
  // window's desktop id names. Its latest report counts only when no focus
  // change came after it. `app_name` becomes the tab's `browser`, and the name
  // a later close request for this browser will use.
  std::optional<BrowserTabInfo> tab_for_window(const std::string& app_name, std::optional<std::uint32_t> pid,
                                               const std::optional<std::string>& desktop_id);

  // Asks the companion of the browser called `browser_name` to close the
  // active tab of its focused window. True when it answered that it did within
  // `timeout`; false when no companion of that browser is connected, it
  // answered no, or it did not answer in time.
  bool close_active_tab(const std::string& browser_name, std::chrono::milliseconds timeout);

  // Asks the companion of the browser called `browser_name` to bring to the
  // front the tab it most recently reported showing `domain` (and that tab's
  // window). True when it answered that it did within `timeout`; false when
  // no companion of that browser is connected, none reported such a tab, it
  // answered no (the tab is gone), or it did not answer in time.
  bool activate_tab(const std::string& browser_name, const std::string& domain, std::chrono::milliseconds timeout);

  // Whether any companion has ever reported a tab.
  bool ever_reported() const;
  // The browser (as the probe named it) last in front while no companion of
  // it was connected: its extension is not loaded, or it found no host
  // manifest (a browser started with its own --user-data-dir). Nothing once a
  // companion of it speaks.
  std::optional<std::string> unheard_browser() const;
  std::size_t connection_count() const;

  // Calls `listener` after every message that may change what tab_for_window
  // answers. Dropping the returned handle unsubscribes.
  std::shared_ptr<void> on_report(std::function<void()> listener);

 private:
  struct Event {
    std::int64_t at = 0;
    std::uint64_t order = 0;  // arrival order breaks ties between equal stamps
  };
  struct TabReport {
    Event event;
    std::string url;
    std::string title;
  };
  // A tab the companion reported, by the browser's id for it; what it showed
  // when last reported.
  struct SeenTab {
    std::int64_t tab_id = 0;
    std::string url;
    std::uint64_t order = 0;
  };
  // Enough to find the work a distraction interrupted, not a history.
  static constexpr std::size_t kSeenTabs = 32;
  struct Connection {
    std::shared_ptr<CompanionLink> link;
    std::optional<std::uint32_t> browser_pid;
    std::string executable;
    std::string brand;
    std::string app_name;  // as the probe named the browser when it last matched
    std::optional<TabReport> tab;
    std::optional<Event> focus_change;
    std::optional<Event> last_event;
    std::deque<SeenTab> seen_tabs;  // oldest first
  };
  struct PendingClose {
    ConnectionId connection = 0;
    bool answered = false;
    bool ok = false;
  };

  bool names_window(const Connection& c, const std::string& desktop_id) const;
  // The connections of the browser the page calls `browser_name`: those the
  // probe last matched under that name, else those whose brand or executable
  // it is.
  std::vector<ConnectionId> connections_named(const std::string& browser_name) const;
  // Sends `request` with a fresh id to one companion and waits for its answer.
  bool ask(std::unique_lock<std::mutex>& lock, ConnectionId target, Json request, std::chrono::milliseconds timeout);
  bool later(const Event& a, const Event& b) const;
  void notify();

  const Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  ConnectionId next_id_ = 1;
  std::uint64_t next_order_ = 1;
  std::uint64_t next_request_ = 1;
  bool ever_reported_ = false;
  std::optional<std::string> unheard_browser_;
  std::map<ConnectionId, Connection> connections_;
  std::map<std::uint64_t, PendingClose> pending_;

  // Shared with the handles on_report gives out, which may outlive the hub.
  struct Listeners {
    std::mutex mutex;
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::function<void()>> calls;
  };
  std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

}  // namespace quorvin::telemetry::companion
