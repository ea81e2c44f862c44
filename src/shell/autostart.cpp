#include "shell/autostart.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace quorvin::shell {

namespace {

constexpr const char* kEntryName = "app.quorvin.desktop.desktop";

std::string trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

tl::expected<std::filesystem::path, std::string> user_config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return fail("HOME is not set");
  return std::filesystem::path(home) / ".config";
}

std::filesystem::path autostart_entry_path(const std::filesystem::path& config_home) {
  return config_home / "autostart" / kEntryName;
}

std::string desktop_exec_quote(const std::string& executable) {
  // Characters that make the desktop-entry format require quoting, and the
  // ones that must be escaped inside the quotes.
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  if (!executable.empty() && executable.find_first_of(reserved) == std::string::npos &&
      executable.find('%') == std::string::npos && executable.find('=') == std::string::npos) {
    return executable;
  }
  std::string quoted = "\"";
  for (char c : executable) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    // A literal percent sign is doubled in every Exec value.
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  // Inside a string value of the file, a backslash is itself escaped once more.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

std::string autostart_entry_text(const std::string& executable) {
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=Quorvin\n"
       << "Comment=Timed focus sessions that defend your attention\n"
       << "Exec=" << desktop_exec_quote(executable) << "\n"
       << "Icon=app.quorvin.desktop\n"
       << "Terminal=false\n"
       << "StartupNotify=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  return text.str();
}

bool autostart_enabled(const std::filesystem::path& entry) {
  std::ifstream in(entry);
  if (!in) return false;
  std::string line;
  bool in_main_group = false;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = trim(line.substr(0, equals));
    std::string value = trim(line.substr(equals + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

Status set_autostart(const std::filesystem::path& entry, bool enabled, const std::string& executable) {
  std::error_code error;
  if (!enabled) {
    std::filesystem::remove(entry, error);
    if (error) return fail("Failed to remove " + entry.string() + ": " + error.message());
    return {};
  }
  std::filesystem::create_directories(entry.parent_path(), error);
  if (error) return fail("Failed to create " + entry.parent_path().string() + ": " + error.message());
  // A half-written entry must never be what a login session reads.
  std::filesystem::path temporary = entry;
  temporary += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << autostart_entry_text(executable);
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return fail("Failed to write " + temporary.string());
    }
  }
  std::filesystem::rename(temporary, entry, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail("Failed to write " + entry.string() + ": " + error.message());
  }
  return {};
}

}  // namespace quorvin::shell
