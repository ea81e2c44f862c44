#pragma once

#include <string>

namespace quorvin::telemetry {

// Writes one whole line to standard output (progress) or standard error
// (warnings); lines from the loop thread and command threads never interleave.
void log_line(const std::string& line);
void warn_line(const std::string& line);

}  // namespace quorvin::telemetry
