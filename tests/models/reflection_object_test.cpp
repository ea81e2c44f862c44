/*
 * Checks that rfc3339_utc_trimmed turns epoch milliseconds into UTC text, adding a three-digit
 * fraction only when the instant is not on a whole second, so 5 gives .005.
 */
#include "models/reflection_object.h"

#include <gtest/gtest.h>

namespace quorvin::models {
namespace {

TEST(ReflectionCreatedAt, FractionOnlyWhenTheInstantHasOne) {
  const std::int64_t noon = 1740830400000;  // 2025-03-01T12:00:00Z
  EXPECT_EQ(rfc3339_utc_trimmed(noon), "2025-03-01T12:00:00+00:00");
  EXPECT_EQ(rfc3339_utc_trimmed(noon + 5), "2025-03-01T12:00:00.005+00:00");
  EXPECT_EQ(rfc3339_utc_trimmed(noon + 120), "2025-03-01T12:00:00.120+00:00");
  EXPECT_EQ(rfc3339_utc_trimmed(0), "1970-01-01T00:00:00+00:00");
}

}  // namespace
}  // namespace quorvin::models
