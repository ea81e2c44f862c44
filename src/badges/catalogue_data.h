#pragma once

#include <string_view>

namespace quorvin::badges {

// The bytes of ui/src/badges/catalogue.json, embedded at build time so the
// program and the page read one and the same catalogue.
std::string_view catalogue_json();

}  // namespace quorvin::badges
