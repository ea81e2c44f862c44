#include "static_files.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

namespace quorvin::testbridge {

namespace fs = std::filesystem;

namespace {

bool is_within(const fs::path& root, const fs::path& candidate) {
  auto root_it = root.begin();
  auto cand_it = candidate.begin();
  for (; root_it != root.end(); ++root_it, ++cand_it) {
    if (cand_it == candidate.end() || *root_it != *cand_it) return false;
  }
  return true;
}

}  // namespace

UiFile resolve_ui_file(const fs::path& root, const std::string& request_path) {
  if (request_path.empty() || request_path.front() != '/') return {UiFile::Kind::Refused, {}};
  if (request_path.find('\\') != std::string::npos || request_path.find('\0') != std::string::npos) {
    return {UiFile::Kind::Refused, {}};
  }

  std::string relative = request_path.substr(1);
  if (relative.empty()) relative = "index.html";

  // Checked segment by segment so "..", "." and empty components never reach
  // the file system.
  fs::path joined;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string segment = relative.substr(start, end - start);
    if (segment == ".." || segment == ".") return {UiFile::Kind::Refused, {}};
    if (segment.empty()) {
      // Only a trailing slash may leave an empty segment; it names a directory.
      if (end != relative.size()) return {UiFile::Kind::Refused, {}};
      return {UiFile::Kind::NotFound, {}};
    }
    joined /= segment;
    start = end + 1;
  }

  std::error_code error;
  const fs::path real_root = fs::canonical(root, error);
  if (error) return {UiFile::Kind::NotFound, {}};
  const fs::path candidate = fs::weakly_canonical(real_root / joined, error);
  if (error) return {UiFile::Kind::NotFound, {}};
  // A symbolic link inside the bundle must not lead out of it.
  if (!is_within(real_root, candidate)) return {UiFile::Kind::Refused, {}};
  if (!fs::is_regular_file(candidate, error)) return {UiFile::Kind::NotFound, {}};
  return {UiFile::Kind::Found, candidate};
}

std::string content_type_for(const fs::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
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
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto found = kTypes.find(extension);
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

}  // namespace quorvin::testbridge
