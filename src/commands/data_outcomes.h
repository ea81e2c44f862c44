#pragma once

#include <string>

#include "bridge/result.h"

// What the page is told when an export or import through a file dialog ends,
// the same whether the desktop shell or the test bridge asked for the file.
namespace quorvin::commands {

// The user cancelled the save dialog.
inline Json export_cancelled() { return Json{{"saved", false}}; }

// An export was written: {"saved": true} and what export_to_file answered.
inline Json export_saved(const Json& written) {
  Json saved = Json{{"saved", true}};
  for (const auto& [key, value] : written.items()) saved[key] = value;
  return saved;
}

// The user cancelled the open dialog.
inline Json import_cancelled() { return Json{{"imported", false}}; }

// An import went in: the file and the rows restored per table.
inline Json import_done(const std::string& path, Json counts) {
  return Json{{"imported", true}, {"path", path}, {"counts", std::move(counts)}};
}

}  // namespace quorvin::commands
