#pragma once

#include <optional>
#include <string>

#include "bridge/result.h"

namespace quorvin::models {

// The user's settings, one row.
struct UserData {
  std::optional<std::string> email;
  std::optional<std::string> first_name;
  std::optional<std::string> operator_name;
  std::string default_mode = "Flow";
  bool operator==(const UserData&) const = default;
};

// The values "save_user" was given; an absent one leaves the stored value.
struct UserDataUpdate {
  std::optional<std::string> email;
  std::optional<std::string> first_name;
  std::optional<std::string> operator_name;
  std::optional<std::string> default_mode;
};

// Applies the present values of `update` to `base`.
UserData merged(UserData base, const UserDataUpdate& update);

void to_json(Json& j, const UserData& v);
void from_json(const Json& j, UserData& v);

}  // namespace quorvin::models
