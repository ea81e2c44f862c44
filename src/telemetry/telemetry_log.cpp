#include "telemetry/telemetry_log.h"

#include <cstdio>

namespace quorvin::telemetry {

void log_line(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void warn_line(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace quorvin::telemetry
