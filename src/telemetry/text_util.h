#pragma once

#include <string>
#include <string_view>

namespace quorvin::telemetry {

// Replaces every invalid UTF-8 sequence with U+FFFD, as lossy decoding does.
std::string lossy_utf8(std::string_view bytes);

// Trims Unicode-agnostic ASCII white space (space, tab, CR, LF, VT, FF) at both ends.
std::string trim(std::string_view text);

std::string to_lower_ascii(std::string_view text);

bool contains(std::string_view haystack, std::string_view needle);

}  // namespace quorvin::telemetry
