#include "probe_endpoints.h"

#include <httplib.h>

#include "bridge/json_depth.h"
#include "telemetry/platform/scripted_monitor.h"

namespace quorvin::testbridge {

namespace {

void answer(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

// Parses the body as null or a record of type T; the error names what was wrong.
template <class T>
tl::expected<std::optional<T>, std::string> read_record(const httplib::Request& request) {
  if (request.body.empty()) return std::optional<T>();
  auto parsed = bridge::parse_outside_json(request.body);
  if (!parsed) return tl::unexpected<std::string>("the request body is not JSON");
  const Json& body = *parsed;
  if (body.is_null()) return std::optional<T>();
  if (!body.is_object()) return tl::unexpected<std::string>("expected an object or null");
  try {
    return std::optional<T>(body.get<T>());
  } catch (const std::exception& e) {
    return tl::unexpected<std::string>(e.what());
  }
}

template <class T, class Apply>
httplib::Server::Handler record_endpoint(const Authorizer& authorized, Apply apply) {
  return [authorized, apply](const httplib::Request& request, httplib::Response& response) {
    if (!authorized(request)) return answer(response, 403, Json{{"error", "forbidden"}});
    auto record = read_record<T>(request);
    if (!record) return answer(response, 400, Json{{"error", record.error()}});
    apply(std::move(*record));
    answer(response, 200, Json{{"ok", nullptr}});
  };
}

// {"backend", "state": "ready"|"needs_step"|"unavailable", "explanation",
// "stepAction", "stepLabel"}, as check_permissions writes it.
tl::expected<telemetry::MonitorStatus, std::string> read_status(const httplib::Request& request) {
  auto parsed = bridge::parse_outside_json(request.body);
  if (!parsed || !parsed->is_object()) return tl::unexpected<std::string>("expected a monitor status object");
  const Json& body = *parsed;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  telemetry::MonitorStatus status;
  status.backend = text("backend").value_or("scripted");
  const std::string state = text("state").value_or("");
  if (state == "ready") {
    status.state = telemetry::MonitorStatus::State::ready;
  } else if (state == "needs_step") {
    status.state = telemetry::MonitorStatus::State::needs_step;
  } else if (state == "unavailable") {
    status.state = telemetry::MonitorStatus::State::unavailable;
  } else {
    return tl::unexpected<std::string>("state must be ready, needs_step or unavailable");
  }
  status.explanation = text("explanation").value_or("");
  status.step_action = text("stepAction");
  status.step_label = text("stepLabel");
  return status;
}

}  // namespace

void add_probe_endpoints(httplib::Server& server, telemetry::ScriptedMonitor& monitor, const Authorizer& authorized) {
  server.Post("/__test/frontmost", record_endpoint<telemetry::ActiveAppInfo>(
                                       authorized, [&monitor](std::optional<telemetry::ActiveAppInfo> app) {
                                         monitor.set_frontmost(std::move(app));
                                       }));
  server.Post("/__test/tab", record_endpoint<telemetry::BrowserTabInfo>(
                                 authorized, [&monitor](std::optional<telemetry::BrowserTabInfo> tab) {
                                   monitor.set_tab(std::move(tab));
                                 }));
  server.Post("/__test/monitor-status",
              [&monitor, authorized](const httplib::Request& request, httplib::Response& response) {
                if (!authorized(request)) return answer(response, 403, Json{{"error", "forbidden"}});
                auto status = read_status(request);
                if (!status) return answer(response, 400, Json{{"error", status.error()}});
                monitor.set_status(std::move(*status));
                answer(response, 200, Json{{"ok", nullptr}});
              });
}

}  // namespace quorvin::testbridge
