#include "shell/status_hub.h"

#include <vector>

namespace quorvin::shell {

StatusHub::~StatusHub() {
  for (auto& [id, subscriber] : subscribers_) {
    if (subscriber->timer != 0) g_source_remove(subscriber->timer);
  }
}

void StatusHub::update(const ProgramStatus& status) {
  // Ready once its start-up sequence is over: what it shows then is what a
  // command may act on.
  bool first = !page_ready_ && status.state != "loading";
  page_ready_ = page_ready_ || first;
  if (first) {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& run : waiting) run();
  }
  if (status == status_) return;
  status_ = status;
  // A subscriber may unsubscribe itself (or another) while it is told.
  std::vector<int> ids;
  for (const auto& [id, subscriber] : subscribers_) ids.push_back(id);
  for (int id : ids) {
    auto it = subscribers_.find(id);
    if (it == subscribers_.end()) continue;
    Subscriber& subscriber = *it->second;
    if (!subscriber.paced) {
      subscriber.listener(status_);
      continue;
    }
    if (subscriber.pacer.changed(std::chrono::steady_clock::now())) {
      deliver(subscriber);
    } else if (subscriber.timer == 0 && subscriber.pacer.due()) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(*subscriber.pacer.due() - std::chrono::steady_clock::now());
      subscriber.timer = g_timeout_add(static_cast<guint>(std::max<long long>(0, wait.count())), on_due, &subscriber);
    }
  }
}

gboolean StatusHub::on_due(gpointer data) {
  auto& subscriber = *static_cast<Subscriber*>(data);
  subscriber.timer = 0;
  auto now = std::chrono::steady_clock::now();
  if (subscriber.pacer.fire(now)) {
    subscriber.hub->deliver(subscriber);
  } else if (auto due = subscriber.pacer.due()) {
    // Woken a little early: wait out the rest.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
    subscriber.timer = g_timeout_add(static_cast<guint>(std::max<long long>(1, wait.count())), on_due, &subscriber);
  }
  return G_SOURCE_REMOVE;
}

void StatusHub::deliver(Subscriber& subscriber) {
  // Copied: the listener may unsubscribe, destroying the subscriber.
  Listener listener = subscriber.listener;
  listener(status_);
}

int StatusHub::subscribe(Listener listener, bool paced) {
  auto subscriber = std::make_unique<Subscriber>();
  subscriber->listener = std::move(listener);
  subscriber->paced = paced;
  subscriber->hub = this;
  subscriber->id = next_id_++;
  // What it hears first counts as sent, so a change right after is paced.
  if (paced) subscriber->pacer.changed(std::chrono::steady_clock::now());
  int id = subscriber->id;
  subscribers_.emplace(id, std::move(subscriber));
  return id;
}

void StatusHub::unsubscribe(int id) {
  auto it = subscribers_.find(id);
  if (it == subscribers_.end()) return;
  if (it->second->timer != 0) g_source_remove(it->second->timer);
  subscribers_.erase(it);
}

void StatusHub::when_page_ready(std::function<void()> run) {
  if (page_ready_) {
    run();
    return;
  }
  waiting_.push_back(std::move(run));
}

}  // namespace quorvin::shell
