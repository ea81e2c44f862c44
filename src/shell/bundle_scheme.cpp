#include "shell/bundle_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/bundle_paths.h"

namespace quorvin::shell {

namespace {

void finish_not_found(WebKitURISchemeRequest* request, const char* what) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not part of the bundle: %s", what);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

std::optional<std::string> host_of(const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return std::nullopt;
  const char* host = g_uri_get_host(parsed);
  std::optional<std::string> result = host == nullptr ? std::nullopt : std::optional<std::string>(host);
  g_uri_unref(parsed);
  return result;
}

void answer(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto host = host_of(uri);
  if (!host || *host != kBundleHost) return finish_not_found(request, uri);

  auto path = resource_path_for(webkit_uri_scheme_request_get_path(request));
  if (!path) return finish_not_found(request, uri);

  GBytes* bytes = g_resources_lookup_data(path->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return finish_not_found(request, uri);

  const std::string mime = mime_type_for(*path);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership

  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// While held, the bundle's requests wait here. Before the shell releases the
// page nothing of it has loaded, so the only one is the entry document.
struct Gate {
  bool held = false;
  std::vector<WebKitURISchemeRequest*> waiting;

  ~Gate() {
    // The context went away with the page still held (a failed start-up).
    for (WebKitURISchemeRequest* request : waiting) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "The page was never released");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      g_object_unref(request);
    }
  }
};

constexpr const char* kGateKey = "quorvin-bundle-gate";

Gate* gate_of(WebKitWebContext* context) { return static_cast<Gate*>(g_object_get_data(G_OBJECT(context), kGateKey)); }

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* gate = static_cast<Gate*>(data);
  if (gate->held) {
    gate->waiting.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
    return;
  }
  answer(request);
}

}  // namespace

void hold_bundle(WebKitWebContext* context) {
  if (Gate* gate = gate_of(context)) gate->held = true;
}

void release_bundle(WebKitWebContext* context) {
  Gate* gate = gate_of(context);
  if (gate == nullptr || !gate->held) return;
  gate->held = false;
  std::vector<WebKitURISchemeRequest*> waiting;
  waiting.swap(gate->waiting);
  for (WebKitURISchemeRequest* request : waiting) {
    answer(request);
    g_object_unref(request);
  }
}

std::size_t held_bundle_requests(WebKitWebContext* context) {
  Gate* gate = gate_of(context);
  return gate != nullptr ? gate->waiting.size() : 0;
}

void register_bundle_scheme(WebKitWebContext* context) {
  auto* gate = new Gate;
  g_object_set_data(G_OBJECT(context), kGateKey, gate);
  webkit_web_context_register_uri_scheme(context, kBundleScheme, serve, gate,
                                         [](gpointer data) { delete static_cast<Gate*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kBundleScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kBundleScheme);
}

}  // namespace quorvin::shell
