#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvin::models {

// Writers of JSON text straight into a string, for answers too large to build
// as a document first: years of history allocate and free a million small
// values on the way to the same text. Each matches what the documents' own
// dump gives, read back: text that is not UTF-8 has each bad byte replaced
// by U+FFFD, as the bridges' dumps do; numbers that are not finite are null.
void append_json_string(std::string& out, std::string_view text);
void append_json_number(std::string& out, std::int64_t value);
void append_json_number(std::string& out, double value);

}  // namespace quorvin::models
