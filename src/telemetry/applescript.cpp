#include "telemetry/applescript.h"

namespace quorvin::telemetry {

std::string escape_applescript(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 8);
  for (char c : name) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace quorvin::telemetry
