/*
 * Checks how an address path from the page becomes a resource path under /app/quorvin/ui, and
 * which MIME type a resource gets from its extension. A path with unacceptable segments or escapes
 * yields nullopt rather than a cleaned-up path.
 */
#include "shell/bundle_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvin::shell {
namespace {

TEST(ResourcePathFor, MapsBundleAddressesIntoTheResourcePrefix) {
  struct Case {
    const char* uri_path;
    std::optional<std::string> resource;
  };
  // An empty path or one ending in a slash gets index.html. Percent escapes are decoded before the
  // segments are judged, so /%2e%2e/x is refused just like /../x.
  const std::vector<Case> cases = {
      {"/index.html", "/app/quorvin/ui/index.html"},
      {"/", "/app/quorvin/ui/index.html"},
      {"", "/app/quorvin/ui/index.html"},
      {"/assets/index-CZMESfL8.js", "/app/quorvin/ui/assets/index-CZMESfL8.js"},
      {"/assets/", "/app/quorvin/ui/assets/index.html"},
      {"/assets/a%20b.css", "/app/quorvin/ui/assets/a b.css"},
      // Anything that could step outside the bundle is refused outright.
      {"/../secret", std::nullopt},
      {"/assets/../../x", std::nullopt},
      {"/%2e%2e/x", std::nullopt},
      {"/./index.html", std::nullopt},
      {"/assets//x.js", std::nullopt},
      {"/a\\..\\b", std::nullopt},
      {"/a%00b", std::nullopt},
      {"/bad%zzescape", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resource_path_for(c.uri_path), c.resource) << c.uri_path;
}

TEST(MimeTypeFor, ServesScriptsAsJavaScript) {
  // Extensions match without regard to case, and the dot in assets.d belongs to a directory, so
  // LICENSE falls back to the generic type.
  EXPECT_EQ(mime_type_for("/app/quorvin/ui/index.html"), "text/html");
  EXPECT_EQ(mime_type_for("/app/quorvin/ui/assets/index-1.js"), "text/javascript");
  EXPECT_EQ(mime_type_for("/app/quorvin/ui/assets/index-1.CSS"), "text/css");
  EXPECT_EQ(mime_type_for("/app/quorvin/ui/assets/logo.svg"), "image/svg+xml");
  EXPECT_EQ(mime_type_for("/app/quorvin/ui/assets/font.woff2"), "font/woff2");
  EXPECT_EQ(mime_type_for("/app/quorvin/ui/assets.d/LICENSE"), "application/octet-stream");
}

}  // namespace
}  // namespace quorvin::shell
