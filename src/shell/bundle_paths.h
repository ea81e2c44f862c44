#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvin::shell {

// Where the embedded UI bundle lives inside the program's resources.
inline constexpr const char* kBundleResourcePrefix = "/app/quorvin/ui";
// The scheme and host the page is served from.
inline constexpr const char* kBundleScheme = "quorvin";
inline constexpr const char* kBundleHost = "app";
inline constexpr const char* kEntryUri = "quorvin://app/index.html";

// The content security policy sent with every response; the page's own meta
// tag says the same, so either alone keeps the page to its bundle.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Maps the path of a bundle address ("/", "/assets/x.js", percent-encoded or
// not) to its resource path, or nothing for a path that tries to leave the
// bundle ("..", backslashes, NUL).
std::optional<std::string> resource_path_for(std::string_view uri_path);

// The MIME type the page needs for a bundle file; module scripts are refused
// by the engine unless served as JavaScript.
std::string mime_type_for(std::string_view path);

}  // namespace quorvin::shell
