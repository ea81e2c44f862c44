#include "test_bridge.h"

#include <httplib.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "bridge/json_depth.h"
#include "commands/data_archive.h"
#include "commands/data_outcomes.h"
#include "probe_endpoints.h"
#include "static_files.h"
#include "support/platform.h"
#include "telemetry/platform/factory.h"
#include "telemetry/platform/scripted_monitor.h"
#include "token.h"

namespace quorvin::testbridge {

namespace {

constexpr const char* kTokenHeader = "X-Quorvin-Token";

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void send_json(httplib::Response& response, const Json& body, int status = 200) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_content(dump(body), "application/json");
}

void send_error(httplib::Response& response, int status, const std::string& text) {
  send_json(response, Json{{"error", text}}, status);
}

// An absent body counts as null; text that is not JSON, or nests deeper than
// any record does, is the caller's fault.
std::optional<Json> parse_body(const httplib::Request& request) {
  if (request.body.empty()) return Json(nullptr);
  return bridge::parse_outside_json(request.body);
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Everything that is not an API route is a file of the UI bundle.
bool is_ui_path(const std::string& path) {
  return path != "/events" && !starts_with(path, "/invoke/") && !starts_with(path, "/__shell/") &&
         !starts_with(path, "/__test/");
}

bool is_https_url(const std::string& url) {
  static const std::string kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  const char host_start = url[kScheme.size()];
  return host_start != '/' && host_start != '?' && host_start != '#' &&
         url.find_first_of(" \t\r\n") == std::string::npos;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

TestBridge::TestBridge(BridgeOptions options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {}

tl::expected<std::unique_ptr<TestBridge>, std::string> TestBridge::create(BridgeOptions options) {
  std::unique_ptr<TestBridge> bridge(new TestBridge(std::move(options)));
  BridgeOptions& opts = bridge->options_;
  bridge->token_ = opts.token.empty() ? random_token() : opts.token;
  bridge->windows_.set_main(&bridge->window_);

  std::shared_ptr<telemetry::PlatformMonitor> monitor;
  if (opts.probe == "scripted") {
    // Tests say what is in front through POST /__test/frontmost and /__test/tab.
    bridge->scripted_ = std::make_shared<telemetry::ScriptedMonitor>(bridge->clock_);
    monitor = bridge->scripted_;
  } else if (opts.probe == "x11") {
    monitor = telemetry::create_platform_monitor("linux-x11");
  } else {
    return fail("unknown probe: " + opts.probe + " (expected scripted or x11)");
  }

  CoreOptions core_options;
  core_options.data_dir = opts.data_dir;
  core_options.clock = &bridge->clock_;
  core_options.events = &bridge->events_;
  core_options.windows = &bridge->windows_;
  core_options.monitor = std::move(monitor);
  core_options.processes = telemetry::create_process_runner();
  core_options.platform = opts.platform.empty() ? detect_platform() : opts.platform;

  auto core = Core::start(std::move(core_options));
  if (!core) return fail(core.error());
  bridge->core_ = std::move(*core);

  bridge->install_routes();
  return bridge;
}

TestBridge::~TestBridge() { stop(); }

std::string TestBridge::cookie_name() const { return "quorvin_token_" + std::to_string(port_); }

bool TestBridge::header_authorized(const httplib::Request& request) const {
  return request.has_header(kTokenHeader) && tokens_equal(token_, request.get_header_value(kTokenHeader));
}

Authorizer TestBridge::authorizer() const {
  return [this](const httplib::Request& request) { return header_authorized(request); };
}

// The header everywhere; the query only where a browser cannot set headers
// (EventSource, opening the page); the cookie that opening the page sets only
// for the bundle's own files, which the page loads by plain URL. Commands
// always need the header, so another site's page can never call them.
bool TestBridge::request_authorized(const httplib::Request& request) const {
  if (header_authorized(request)) return true;
  if (request.method != "GET") return false;
  if (request.path != "/events" && !is_ui_path(request.path)) return false;
  if (request.has_param("token") && tokens_equal(token_, request.get_param_value("token"))) return true;
  if (request.path == "/events") return false;
  const std::string cookies = request.get_header_value("Cookie");
  const std::string wanted = cookie_name() + "=";
  std::size_t start = 0;
  while (start < cookies.size()) {
    std::size_t end = cookies.find(';', start);
    if (end == std::string::npos) end = cookies.size();
    std::string pair = cookies.substr(start, end - start);
    pair.erase(0, pair.find_first_not_of(' '));
    if (starts_with(pair, wanted.c_str()) && tokens_equal(token_, pair.substr(wanted.size()))) return true;
    start = end + 1;
  }
  return false;
}

std::string TestBridge::invoke(const std::string& command, const Json& args) {
  const bridge::CommandRegistry& registry = core_->registry();
  tl::expected<bridge::Answer, std::string> answer;
  if (registry.is_async(command)) {
    answer = registry.invoke_answer(command, args);
  } else {
    ++sync_queued_;
    std::unique_lock<std::mutex> lock(sync_commands_);
    --sync_queued_;
    answer = registry.invoke_answer(command, args);
  }
  if (!answer) return dump(Json{{"error", answer.error()}});
  if (auto* text = std::get_if<bridge::JsonText>(&*answer)) return "{\"ok\":" + text->text + "}";
  return dump(Json{{"ok", std::move(std::get<Json>(*answer))}});
}

std::optional<std::string> TestBridge::next_dialog_answer() {
  std::lock_guard<std::mutex> lock(dialog_mutex_);
  if (dialog_answers_.empty()) return std::nullopt;
  auto answer = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  return answer;
}

void TestBridge::install_routes() {
  httplib::Server& server = *server_;
  // Each event stream holds a thread for as long as it is open.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.set_keep_alive_timeout(2);
  server.set_payload_max_length(16 * 1024 * 1024);

  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (request_authorized(request)) return httplib::Server::HandlerResponse::Unhandled;
    send_error(response, 403, "forbidden");
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Post(R"(/invoke/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
    auto args = parse_body(request);
    if (!args) return send_error(response, 400, "the request body is not JSON");
    response.set_header("Cache-Control", "no-store");
    response.set_content(invoke(request.matches[1].str(), *args), "application/json");
  });

  server.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
    events_.attach(response);
  });

  server.Post("/__shell/setAlwaysOnTop", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = parse_body(request);
    if (!body || !body->is_object() || !body->contains("onTop") || !(*body)["onTop"].is_boolean()) {
      return send_error(response, 400, "expected {\"onTop\": boolean}");
    }
    WindowResult<void> done;
    {
      // A shell operation runs on the main thread too.
      std::lock_guard<std::mutex> lock(sync_commands_);
      done = window_.set_always_on_top((*body)["onTop"].get<bool>());
    }
    send_json(response, done ? Json{{"ok", nullptr}} : Json{{"error", done.error()}});
  });

  server.Post("/__shell/openExternal", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = parse_body(request);
    if (!body || !body->is_object() || !body->contains("url") || !(*body)["url"].is_string()) {
      return send_error(response, 400, "expected {\"url\": string}");
    }
    const std::string url = (*body)["url"].get<std::string>();
    if (!is_https_url(url)) return send_json(response, Json{{"error", "Refusing to open a non-https address: " + url}});
    {
      std::lock_guard<std::mutex> lock(opened_mutex_);
      opened_urls_.push_back(url);
    }
    send_json(response, Json{{"ok", nullptr}});
  });

  // The history panel's read and the export and import, as the desktop shell
  // serves them; the file a native dialog would ask for comes from
  // /__test/dialog instead (no answer set is a cancelled dialog).
  server.Post("/__shell/history", [this](const httplib::Request& request, httplib::Response& response) {
    auto detail_since = commands::history_detail_since(parse_body(request).value_or(Json::object()));
    if (!detail_since) return send_json(response, Json{{"error", detail_since.error()}});
    auto history = commands::read_history(core_->app_state(), *detail_since);
    if (!history) return send_json(response, Json{{"error", history.error()}});
    // Already JSON text: wrapped as the desktop shell's reply is, not parsed again.
    response.set_content("{\"ok\":" + *history + "}", "application/json");
  });

  server.Post("/__shell/exportData", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = parse_body(request);
    const Json* format = body && body->is_object() && body->contains("format") ? &(*body)["format"] : nullptr;
    if (!format || !format->is_string() || (*format != "json" && *format != "csv")) {
      return send_json(response, Json{{"error", "exportData: \"format\" must be \"json\" or \"csv\""}});
    }
    auto path = next_dialog_answer();
    if (!path) return send_json(response, Json{{"ok", commands::export_cancelled()}});
    Result done = commands::export_to_file(core_->app_state(), clock_, format->get<std::string>(), *path);
    if (!done) return send_json(response, Json{{"error", done.error()}});
    send_json(response, Json{{"ok", commands::export_saved(*done)}});
  });

  server.Post("/__shell/importData", [this](const httplib::Request&, httplib::Response& response) {
    auto path = next_dialog_answer();
    if (!path) return send_json(response, Json{{"ok", commands::import_cancelled()}});
    Result done = commands::import_from_file(core_->app_state(), *path);
    if (!done) return send_json(response, Json{{"error", done.error()}});
    send_json(response, Json{{"ok", commands::import_done(*path, std::move(*done))}});
  });

  // {"path": "<file>"} answers the next file dialog with that file; {"path":
  // null} with "Cancel".
  server.Post("/__test/dialog", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = parse_body(request);
    const Json* path = body && body->is_object() && body->contains("path") ? &(*body)["path"] : nullptr;
    if (!path || !(path->is_null() || path->is_string())) {
      return send_error(response, 400, "expected {\"path\": string or null}");
    }
    std::lock_guard<std::mutex> lock(dialog_mutex_);
    dialog_answers_.push_back(path->is_null() ? std::nullopt : std::optional<std::string>(path->get<std::string>()));
    send_json(response, Json{{"ok", nullptr}});
  });

  server.Get("/__test/window", [this](const httplib::Request&, httplib::Response& response) {
    const auto state = window_.state();
    Json resizes = Json::array();
    for (const auto& [width, height] : state.resizes) resizes.push_back(Json{{"width", width}, {"height", height}});
    send_json(response, Json{{"width", state.width},
                             {"height", state.height},
                             {"x", state.x},
                             {"y", state.y},
                             {"scale", state.scale},
                             {"alwaysOnTop", state.always_on_top},
                             {"shadow", state.shadow},
                             {"drags", state.drags},
                             {"resizes", resizes},
                             {"scripts", state.scripts}});
  });

  server.Get("/__test/external", [this](const httplib::Request&, httplib::Response& response) {
    send_json(response, Json{{"urls", opened_urls()}});
  });

  // {"nowMs": <ms>, "utcOffsetMinutes": <n>} fixes the core's clock (local =
  // UTC + offset); null hands it back to the real clock.
  server.Post("/__test/clock", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = parse_body(request);
    if (!body) return send_error(response, 400, "the request body is not JSON");
    if (body->is_null()) {
      clock_.release();
      return send_json(response, Json{{"ok", nullptr}});
    }
    const Json* now = body->is_object() && body->contains("nowMs") ? &(*body)["nowMs"] : nullptr;
    const Json* offset =
        body->is_object() && body->contains("utcOffsetMinutes") ? &(*body)["utcOffsetMinutes"] : nullptr;
    if (now == nullptr || !now->is_number() || (offset != nullptr && !offset->is_number_integer())) {
      return send_error(response, 400, "expected {\"nowMs\": number, \"utcOffsetMinutes\": integer} or null");
    }
    clock_.fix(static_cast<std::int64_t>(now->get<double>()), offset ? offset->get<int>() : 0);
    send_json(response, Json{{"ok", nullptr}});
  });

  // {"name": <event>, "payload": <any>} sends an event through the core's sink,
  // as native code would.
  server.Post("/__test/emit", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = parse_body(request);
    if (!body || !body->is_object() || !body->contains("name") || !(*body)["name"].is_string()) {
      return send_error(response, 400, "expected {\"name\": string, \"payload\": any}");
    }
    events_.emit((*body)["name"].get<std::string>(), body->value("payload", Json(nullptr)));
    send_json(response, Json{{"ok", nullptr}});
  });

  if (scripted_) add_probe_endpoints(server, *scripted_, authorizer());

  install_ui_routes();
}

void TestBridge::install_ui_routes() {
  // Matches every GET that is not an API route, so endpoints registered later
  // under /__test/ are still reached.
  server_->Get(R"(/(?!__test/|__shell/|invoke/|events$).*)",
               [this](const httplib::Request& request, httplib::Response& response) {
                 if (!options_.ui_dir) return send_error(response, 404, "no UI bundle is served");
                 UiFile file = resolve_ui_file(*options_.ui_dir, request.path);
                 if (file.kind == UiFile::Kind::Refused) return send_error(response, 403, "refused path");
                 if (file.kind == UiFile::Kind::NotFound) return send_error(response, 404, "not found");
                 auto content = read_file(file.path);
                 if (!content) return send_error(response, 404, "not found");
                 response.set_header("Cache-Control", "no-store");
                 response.set_header("X-Content-Type-Options", "nosniff");
                 // The page loads its scripts and styles by plain URL, without
                 // the token; this cookie lets those requests through.
                 if (request.has_param("token")) {
                   response.set_header("Set-Cookie", cookie_name() + "=" + token_ +
                                                         "; Path=/; HttpOnly; SameSite=Strict");
                 }
                 response.set_content(std::move(*content), content_type_for(file.path));
               });
}

tl::expected<int, std::string> TestBridge::start(int port) {
  if (serving_.joinable()) return fail(std::string("already serving"));
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) return fail(std::string("cannot bind 127.0.0.1"));
  } else {
    if (!server_->bind_to_port("127.0.0.1", port)) {
      return fail("cannot bind 127.0.0.1:" + std::to_string(port));
    }
    port_ = port;
  }
  serving_ = std::thread([this] {
    server_->listen_after_bind();
    listen_returned_ = true;
  });
  return port_;
}

void TestBridge::stop() {
  if (stopped_.exchange(true)) return;
  events_.close();
  if (serving_.joinable()) {
    // stop() only takes effect once the accept loop runs.
    while (!server_->is_running() && !listen_returned_) std::this_thread::yield();
    server_->stop();
    serving_.join();
  }
}

std::vector<std::string> TestBridge::opened_urls() const {
  std::lock_guard<std::mutex> lock(opened_mutex_);
  return opened_urls_;
}

}  // namespace quorvin::testbridge
