#pragma once

#include <string>

#include "bridge/result.h"

namespace quorvin {

// Delivers a named event with a JSON payload to the page. Callable from any
// thread; implementations hand delivery to the UI thread themselves. Delivery
// failures are the sink's business: emitters never see them.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& name, const Json& payload) = 0;
};

// Drops every event; used where no page is attached.
class NullEventSink final : public EventSink {
 public:
  void emit(const std::string&, const Json&) override {}
};

}  // namespace quorvin
