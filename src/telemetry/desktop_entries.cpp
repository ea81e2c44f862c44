#include "telemetry/desktop_entries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "telemetry/text_util.h"

namespace quorvin::telemetry {

namespace fs = std::filesystem;

namespace {

// Desktop entries are a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxEntryBytes = 1 << 20;

std::string unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      switch (next) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        default: out.push_back('\\'); out.push_back(next); break;
      }
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

std::vector<std::string> split_list(const std::string& value) {
  std::vector<std::string> out;
  std::string item;
  for (char c : value) {
    if (c == ';') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  if (!item.empty()) out.push_back(item);
  return out;
}

// The whole file, or nothing when it cannot be read or is too large to be an entry.
std::optional<std::string> read_small_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxEntryBytes) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

void scan_dir(const fs::path& root, const fs::path& dir, const std::string& prefix, std::set<std::string>& seen,
              std::vector<DesktopEntry>& out, int depth) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return;
  std::vector<fs::directory_entry> entries;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  for (const auto& entry : entries) {
    std::string file = entry.path().filename().string();
    std::error_code type_ec;
    if (entry.is_directory(type_ec)) {
      if (depth < 8) scan_dir(root, entry.path(), prefix + file + "-", seen, out, depth + 1);
      continue;
    }
    if (!file.ends_with(".desktop")) continue;
    std::string id = prefix + file;
    if (!seen.insert(id).second) continue;
    auto text = read_small_file(entry.path());
    if (!text) continue;
    auto parsed = parse_desktop_entry(*text, id, entry.path());
    if (!parsed || !parsed->is_application || parsed->no_display || parsed->hidden || parsed->name.empty()) continue;
    out.push_back(std::move(*parsed));
  }
}

}  // namespace

std::optional<DesktopEntry> parse_desktop_entry(const std::string& raw, std::string id, fs::path path) {
  std::string text = lossy_utf8(raw);
  DesktopEntry entry;
  entry.id = std::move(id);
  entry.path = std::move(path);
  bool in_group = false, found_group = false;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::string trimmed = trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    if (trimmed[0] == '[') {
      // Only the main group counts; the action groups after it do not.
      if (in_group) break;
      in_group = trimmed == "[Desktop Entry]";
      found_group = found_group || in_group;
      continue;
    }
    if (!in_group) continue;
    auto eq = trimmed.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(trimmed.substr(0, eq));
    std::string value = unescape_value(trim(trimmed.substr(eq + 1)));
    if (key == "Name") entry.name = value;
    else if (key == "Exec") entry.exec = value;
    else if (key == "StartupWMClass") entry.startup_wm_class = value;
    else if (key == "Categories") entry.categories = split_list(value);
    else if (key == "NoDisplay") entry.no_display = value == "true";
    else if (key == "Hidden") entry.hidden = value == "true";
    else if (key == "Type") entry.is_application = value == "Application";
  }
  if (!found_group) return std::nullopt;
  return entry;
}

std::vector<fs::path> application_dirs() {
  std::vector<fs::path> dirs;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && *data_home != '\0') {
    dirs.push_back(fs::path(data_home) / "applications");
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    dirs.push_back(fs::path(home) / ".local/share/applications");
  }
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = (data_dirs != nullptr && *data_dirs != '\0') ? data_dirs : "/usr/local/share:/usr/share";
  std::string item;
  std::istringstream parts(list);
  while (std::getline(parts, item, ':')) {
    if (!item.empty()) dirs.push_back(fs::path(item) / "applications");
  }
  return dirs;
}

std::vector<DesktopEntry> scan_desktop_entries(const std::vector<fs::path>& dirs) {
  std::set<std::string> seen;
  std::vector<DesktopEntry> out;
  for (const auto& dir : dirs) scan_dir(dir, dir, "", seen, out, 0);
  return out;
}

std::vector<std::string> exec_arguments(const std::string& exec) {
  std::vector<std::string> args;
  std::string current;
  bool in_word = false, quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) {
        current.push_back(exec[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        current.push_back(c);
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) args.push_back(current);
      current.clear();
      in_word = false;
    } else if (c == '%' && i + 1 < exec.size()) {
      char code = exec[++i];
      if (code == '%') {
        current.push_back('%');
        in_word = true;
      }
      // Field codes stand for files, URLs, icons and names we never pass.
    } else {
      current.push_back(c);
      in_word = true;
    }
  }
  if (in_word && !current.empty()) args.push_back(current);
  return args;
}

std::string exec_program(const std::string& exec) {
  auto args = exec_arguments(exec);
  if (args.empty()) return {};
  // "env VAR=x program" launches program.
  std::size_t i = 0;
  if (fs::path(args[0]).filename() == "env") {
    ++i;
    while (i < args.size() && args[i].find('=') != std::string::npos) ++i;
    if (i >= args.size()) return {};
  }
  return fs::path(args[i]).filename().string();
}

}  // namespace quorvin::telemetry
