#include "shell/data_dialogs.h"

#include <memory>
#include <utility>

#include "commands/data_outcomes.h"
#include "shell/bridge_messages.h"

namespace quorvin::shell {

namespace {

std::string error_reply(const std::string& text) { return to_wire(Json{{"error", text}}); }

// GTK and WebKit call back through C frames, which an exception cannot cross:
// one escaping a callback ends the program. Every data operation's reply is
// built through this, so a throw anywhere below reaches the page as an error.
template <class MakeReply>
std::string reply_or_error(const char* action, MakeReply&& make_reply) noexcept {
  try {
    return make_reply();
  } catch (const std::exception& e) {
    return error_reply(std::string(action) + e.what());
  } catch (...) {
    return error_reply(std::string(action) + "an unexpected error");
  }
}

std::string today_local() {
  GDateTime* now = g_date_time_new_now_local();
  gchar* text = g_date_time_format(now, "%Y-%m-%d");
  std::string date = text != nullptr ? text : "";
  g_free(text);
  g_date_time_unref(now);
  return date;
}

// One open file dialog and what to do with its answer.
struct PendingDialog {
  GtkFileChooserNative* chooser = nullptr;
  std::function<std::string(const std::string& path)> on_file;
  Json cancelled;
  std::function<void(const std::string& wire)> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  std::string reply = to_wire(Json{{"ok", pending->cancelled}});
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (file == nullptr) {
      // A location without a local path (a network place without a mount).
      reply = error_reply("The chosen place is not a local file");
    } else {
      std::string path = file;
      g_free(file);
      reply = reply_or_error("Failed to use the chosen file: ", [&] { return pending->on_file(path); });
    }
  }
  gtk_native_dialog_destroy(dialog);
  g_object_unref(pending->chooser);
  try {
    pending->answer(reply);
  } catch (const std::exception& e) {
    g_warning("could not answer the page: %s", e.what());
  }
}

// Reading years of history takes a noticeable moment: it runs on a worker
// thread (the store has its own lock) and answers on the main thread, so the
// window keeps drawing meanwhile.
struct HistoryRead {
  const DataOperations* operations;
  Json request;
  std::function<void(const std::string& wire)> answer;
  std::string reply;
};

void read_history_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* read = static_cast<HistoryRead*>(data);
  // An exception leaving a GTask's thread function ends the program.
  read->reply = reply_or_error("Failed to read history: ", [read] {
    auto history = read->operations->history(read->request);
    return history ? ok_wire(*history) : error_reply(history.error());
  });
  g_task_return_boolean(task, TRUE);
}

void on_history_read(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<HistoryRead> read(static_cast<HistoryRead*>(data));
  try {
    read->answer(read->reply);
  } catch (const std::exception& e) {
    g_warning("could not answer the page: %s", e.what());
  }
}

void add_filter(GtkFileChooser* chooser, const char* name, const char* pattern) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, name);
  gtk_file_filter_add_pattern(filter, pattern);
  gtk_file_chooser_add_filter(chooser, filter);
}

void show(std::unique_ptr<PendingDialog> pending) {
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(pending->chooser);
  gtk_native_dialog_set_modal(dialog, TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_show(dialog);
}

}  // namespace

std::string import_file_reply(const DataOperations& operations, const std::string& path) {
  return reply_or_error("Failed to import data: ", [&] {
    Result done = operations.import_from(path);
    if (!done) return error_reply(done.error());
    return to_wire(Json{{"ok", commands::import_done(path, std::move(*done))}});
  });
}

std::string export_file_reply(const DataOperations& operations, const std::string& format, const std::string& path) {
  return reply_or_error("Failed to export data: ", [&] {
    Result done = operations.export_to(format, path);
    if (!done) return error_reply(done.error());
    return to_wire(Json{{"ok", commands::export_saved(*done)}});
  });
}

bool is_data_operation(const std::string& op) {
  return op == "history" || op == "exportData" || op == "importData";
}

std::string suggested_export_name(const std::string& format, const std::string& date) {
  return format == "csv" ? "quorvin-sessions-" + date + ".csv" : "quorvin-export-" + date + ".json";
}

void run_data_operation(const Json& message, GtkWindow* window, const DataOperations* operations,
                        std::function<void(const std::string& wire)> answer) {
  const std::string op = message.value("op", "");
  if (operations == nullptr) return answer(error_reply("Your data is not available yet: the store is still opening"));

  if (op == "history") {
    auto* read = new HistoryRead{operations, message, std::move(answer), std::string()};
    GTask* task = g_task_new(nullptr, nullptr, on_history_read, read);
    g_task_set_task_data(task, read, nullptr);
    g_task_run_in_thread(task, read_history_in_thread);
    g_object_unref(task);
    return;
  }

  if (op == "exportData") {
    auto format = message.find("format");
    if (format == message.end() || !format->is_string() || (*format != "json" && *format != "csv")) {
      return answer(error_reply("exportData: \"format\" must be \"json\" or \"csv\""));
    }
    const std::string kind = format->get<std::string>();
    auto pending = std::make_unique<PendingDialog>();
    pending->chooser = gtk_file_chooser_native_new(kind == "csv" ? "Export sessions as CSV" : "Export all Quorvin data",
                                                   window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, suggested_export_name(kind, today_local()).c_str());
    add_filter(chooser, kind == "csv" ? "CSV files" : "JSON files", kind == "csv" ? "*.csv" : "*.json");
    pending->cancelled = commands::export_cancelled();
    pending->on_file = [operations, kind](const std::string& path) {
      return export_file_reply(*operations, kind, path);
    };
    pending->answer = std::move(answer);
    return show(std::move(pending));
  }

  if (op == "importData") {
    auto pending = std::make_unique<PendingDialog>();
    pending->chooser = gtk_file_chooser_native_new("Import Quorvin data", window, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                   "_Import", "_Cancel");
    add_filter(GTK_FILE_CHOOSER(pending->chooser), "Quorvin exports (JSON)", "*.json");
    pending->cancelled = commands::import_cancelled();
    pending->on_file = [operations](const std::string& path) { return import_file_reply(*operations, path); };
    pending->answer = std::move(answer);
    return show(std::move(pending));
  }

  answer(error_reply("Unknown shell operation: " + op));
}

}  // namespace quorvin::shell
