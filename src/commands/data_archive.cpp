#include "commands/data_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "bridge/guarded.h"
#include "bridge/json_depth.h"
#include "storage/archive_store.h"
#include "storage/history_store.h"

namespace quorvin::commands {

namespace {

constexpr const char* kExportFailed = "Failed to export data: ";
constexpr const char* kImportFailed = "Failed to import data: ";

std::string errno_text(int error) { return std::strerror(error); }

// Writes beside the target and renames over it, so a full disk or a crash
// never leaves half an export where the user expects a whole one. The file is
// readable by its owner only: it holds the user's whole history.
Status write_whole_file(const std::filesystem::path& path, const std::string& content) {
  if (path.empty() || !path.has_filename()) return fail("no file name was given");
  std::filesystem::path temp = path;
  temp += ".part-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot write " + path.string() + ": " + errno_text(errno));
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail("cannot write " + path.string() + ": " + errno_text(error));
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return fail("cannot write " + path.string() + ": " + errno_text(error));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return fail("cannot write " + path.string() + ": " + errno_text(error));
  }
  return {};
}

tl::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error) return fail("cannot read " + path.string() + ": " + error.message());
  if (size > kMaxImportBytes) return fail("the file is too large to be a Quorvin export");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path.string() + ": " + errno_text(errno));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return fail("cannot read " + path.string());
  return out.str();
}

}  // namespace

tl::expected<std::string, std::string> read_history(AppState& state, const std::optional<std::string>& detail_since) {
  auto db = state.lock();
  if (!db) return fail(bridge::kPoisonedLock);
  auto history = storage::read_history(**db, detail_since);
  if (!history) return fail("Failed to read history: " + history.error());
  return std::move(*history);
}

tl::expected<std::optional<std::string>, std::string> history_detail_since(const Json& request) {
  constexpr const char* kRefused = "history: \"detailSince\" must be a date (YYYY-MM-DD)";
  if (!request.is_object()) return std::optional<std::string>();
  auto found = request.find("detailSince");
  if (found == request.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return fail(kRefused);
  const std::string& date = found->get_ref<const std::string&>();
  static const std::regex kDate(R"(\d{4}-\d{2}-\d{2})");
  if (!std::regex_match(date, kDate)) return fail(kRefused);
  return std::optional<std::string>(date);
}

Result export_to_file(AppState& state, const Clock& clock, const std::string& format,
                      const std::filesystem::path& path) {
  if (format != "json" && format != "csv") return fail(kExportFailed + ("unknown format \"" + format + "\""));
  std::string content;
  std::int64_t sessions = 0;
  {
    auto db = state.lock();
    if (!db) return fail(bridge::kPoisonedLock);
    if (format == "json") {
      auto document = storage::export_archive(**db, clock.now_ms());
      if (!document) return fail(document.error());
      sessions = static_cast<std::int64_t>((*document)["tables"]["sessions"].size());
      // Indented: the file is meant to be read by people as well.
      try {
        content = document->dump(1, '\t', false, Json::error_handler_t::strict) + "\n";
      } catch (const std::exception& e) {
        return fail(kExportFailed + std::string(e.what()));
      }
    } else {
      auto csv = storage::export_sessions_csv(**db);
      if (!csv) return fail(csv.error());
      content = std::move(csv->text);
      sessions = csv->sessions;
    }
  }
  if (auto written = write_whole_file(path, content); !written) return fail(kExportFailed + written.error());
  Json answer = Json::object();
  answer["path"] = path.string();
  answer["format"] = format;
  answer["bytes"] = content.size();
  answer["sessions"] = sessions;
  return answer;
}

Result import_from_file(AppState& state, const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text) return fail(kImportFailed + text.error());
  // The file is as much outside input as a page message: the same
  // depth-limited parse, which refuses rather than throws.
  auto document = bridge::parse_outside_json_explained(*text);
  if (!document) return fail(kImportFailed + ("the file is not valid JSON (" + document.error() + ")"));
  text->clear();
  text->shrink_to_fit();
  auto db = state.lock();
  if (!db) return fail(bridge::kPoisonedLock);
  // The import validates before it writes, but a throw from deep inside must
  // still come back as this operation's error: it runs inside a dialog's
  // handler, where an escaping exception ends the program.
  try {
    auto counts = storage::import_archive(**db, *document);
    if (!counts) return fail(counts.error());
    return std::move(*counts);
  } catch (const std::exception& e) {
    return fail(kImportFailed + std::string(e.what()) + "; nothing was imported");
  }
}

}  // namespace quorvin::commands
