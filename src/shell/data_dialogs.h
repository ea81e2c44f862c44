#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "bridge/result.h"

namespace quorvin::shell {

// The store operations behind the page's "history", "exportData" and
// "importData" shell operations. The program wires them to the core; the
// shell itself never touches the store.
struct DataOperations {
  // The history as JSON text (see storage::read_history), for the page's
  // request message (which says from which day on sessions come in detail).
  std::function<tl::expected<std::string, std::string>(const Json& request)> history;
  // Writes the export in `format` ("json" or "csv") to `path`.
  std::function<Result(const std::string& format, const std::string& path)> export_to;
  // Restores the JSON export at `path`.
  std::function<Result(const std::string& path)> import_from;
};

bool is_data_operation(const std::string& op);

// "quorvin-export-2025-03-12.json" or "quorvin-sessions-2025-03-12.csv".
std::string suggested_export_name(const std::string& format, const std::string& date);

// Runs one data operation posted on the shell channel and calls `answer`
// exactly once with the reply's wire text ({"ok": ...} or {"error": ...}), right away
// or, for export and import, when the user has answered the system's file
// dialog (modal to `window`). The file always comes from the dialog, never
// from the page. Cancelling answers {"saved": false} or {"imported": false}.
void run_data_operation(const Json& message, GtkWindow* window, const DataOperations* operations,
                        std::function<void(const std::string& wire)> answer);

// The reply's wire text once the user picked `path` in the import or the
// export dialog. Nothing it calls may unwind into GTK's C frames, where any
// exception ends the program: a throw comes back as an {"error": ...} reply.
std::string import_file_reply(const DataOperations& operations, const std::string& path);
std::string export_file_reply(const DataOperations& operations, const std::string& format, const std::string& path);

}  // namespace quorvin::shell
