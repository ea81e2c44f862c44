#pragma once

#include <string>
#include <string_view>

namespace quorvin::telemetry {

// Makes a name safe inside an AppleScript string literal: every backslash is
// doubled and every double quote gets a backslash, so no name can end the
// literal early; line breaks and tabs are written as the literal's escapes,
// so the script keeps its lines. Every script that embeds a name goes through here.
std::string escape_applescript(std::string_view name);

}  // namespace quorvin::telemetry
