#include "support/uuid.h"

#include <uuid/uuid.h>

namespace quorvin {

std::string new_uuid() {
  uuid_t raw;
  uuid_generate_random(raw);
  char text[37];
  uuid_unparse_lower(raw, text);
  return text;
}

}  // namespace quorvin
