#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <memory>

#include "shell/program_status.h"

namespace quorvin::shell {

// The one copy of the program's status that the command line, the D-Bus
// interface and the quiet notifications read. The page reports it; every
// subscriber hears of a change, paced ones at most once a second (the clock
// changes every second during a session, and a status bar needs no more).
// Main thread only.
class StatusHub {
 public:
  using Listener = std::function<void(const ProgramStatus&)>;

  StatusHub() = default;
  ~StatusHub();
  StatusHub(const StatusHub&) = delete;
  StatusHub& operator=(const StatusHub&) = delete;

  const ProgramStatus& current() const { return status_; }
  // Whether the page has reported a state past its start-up sequence (it
  // listens for events from then on).
  bool page_ready() const { return page_ready_; }

  void update(const ProgramStatus& status);

  // Paced subscribers are called at most once a second with the latest status.
  int subscribe(Listener listener, bool paced);
  void unsubscribe(int id);

  // Listeners that wait for the page's first report; run once, at it.
  void when_page_ready(std::function<void()> run);

 private:
  struct Subscriber {
    Listener listener;
    bool paced = false;
    ChangePacer pacer;
    guint timer = 0;
    StatusHub* hub = nullptr;
    int id = 0;
  };

  void deliver(Subscriber& subscriber);
  static gboolean on_due(gpointer subscriber);

  ProgramStatus status_;
  bool page_ready_ = false;
  std::vector<std::function<void()>> waiting_;
  std::map<int, std::unique_ptr<Subscriber>> subscribers_;
  int next_id_ = 1;
};

}  // namespace quorvin::shell
