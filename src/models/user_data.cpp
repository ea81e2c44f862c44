#include "models/user_data.h"

#include "models/json_fields.h"

namespace quorvin::models {

UserData merged(UserData base, const UserDataUpdate& update) {
  if (update.email) base.email = update.email;
  if (update.first_name) base.first_name = update.first_name;
  if (update.operator_name) base.operator_name = update.operator_name;
  if (update.default_mode) base.default_mode = *update.default_mode;
  return base;
}

void to_json(Json& j, const UserData& v) {
  j = object_of(4);
  j["email"] = or_null(v.email);
  j["firstName"] = or_null(v.first_name);
  j["operatorName"] = or_null(v.operator_name);
  j["defaultMode"] = v.default_mode;
}

void from_json(const Json& j, UserData& v) {
  fields::require_object(j, "UserData");
  v.email = fields::optional_string(j, "email");
  v.first_name = fields::optional_string(j, "firstName");
  v.operator_name = fields::optional_string(j, "operatorName");
  v.default_mode = fields::required_string(j, "defaultMode");
}

}  // namespace quorvin::models
