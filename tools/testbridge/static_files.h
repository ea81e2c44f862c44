#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvin::testbridge {

// Where a request for the UI bundle leads.
struct UiFile {
  enum class Kind { Found, NotFound, Refused };
  Kind kind = Kind::NotFound;
  std::filesystem::path path;  // set when found
};

// Maps a decoded request path ("/", "/assets/index.js") to a regular file
// under `root`. A path with a ".." or "." segment, a backslash or a NUL, or one
// that resolves (through symbolic links too) outside `root`, is refused.
UiFile resolve_ui_file(const std::filesystem::path& root, const std::string& request_path);

// The Content-Type for a file, by its extension.
std::string content_type_for(const std::filesystem::path& file);

}  // namespace quorvin::testbridge
