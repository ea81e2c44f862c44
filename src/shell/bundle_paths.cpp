#include "shell/bundle_paths.h"

#include <glib.h>

#include <array>
#include <utility>

namespace quorvin::shell {

std::optional<std::string> resource_path_for(std::string_view uri_path) {
  std::string raw(uri_path);
  char* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
  if (decoded == nullptr) return std::nullopt;  // bad escapes or an encoded NUL
  std::string path(decoded);
  g_free(decoded);

  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');
  if (path.find('\\') != std::string::npos) return std::nullopt;

  // Reject every "." or ".." segment rather than resolving them: the bundle
  // has no reason to use either.
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view segment(path.data() + start, end - start);
    if (segment == "." || segment == "..") return std::nullopt;
    if (segment.empty() && end != path.size()) return std::nullopt;
    start = end + 1;
  }
  if (path.back() == '/') path += "index.html";
  return std::string(kBundleResourcePrefix) + path;
}

std::string mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.rfind('/');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string extension(path.substr(dot));
    for (char& c : extension) c = g_ascii_tolower(c);
    for (const auto& [suffix, type] : kTypes) {
      if (extension == suffix) return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace quorvin::shell
