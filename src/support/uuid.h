#pragma once

#include <string>

namespace quorvin {

// A random version-4 UUID: 36 lower-case hyphenated characters.
std::string new_uuid();

}  // namespace quorvin
