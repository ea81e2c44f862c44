/*
 * Makes desktop entry files for tests: app_entry composes the text and write_entry puts it on
 * disk.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace quorvin::telemetry::testing {

// Writes a .desktop file (creating its folder) and answers its path.
inline std::filesystem::path write_entry(const std::filesystem::path& dir, const std::string& file,
                                         const std::string& body) {
  // The parent is taken from the joined path, so a file name with a subfolder works too.
  std::filesystem::create_directories((dir / file).parent_path());
  std::ofstream out(dir / file, std::ios::binary);
  out << body;
  return dir / file;
}

// extra lands after the Exec line as given.
inline std::string app_entry(const std::string& name, const std::string& exec, const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

}  // namespace quorvin::telemetry::testing
