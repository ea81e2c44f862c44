#include "bridge/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvin::bridge {
namespace {

TEST(Guarded, HolderThatThrowsPoisonsTheLock) {
  Guarded<int> value(1);
  try {
    auto held = value.lock();
    ASSERT_TRUE(held.has_value());
    **held = 2;
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(value.poisoned());
  EXPECT_FALSE(value.lock().has_value());
}

TEST(Guarded, NormalReleaseKeepsTheLockUsable) {
  Guarded<int> value(1);
  {
    auto held = value.lock();
    ASSERT_TRUE(held.has_value());
    **held = 5;
  }
  auto again = value.lock();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(**again, 5);
}

TEST(Guarded, GuardCreatedDuringUnwindingOnlyPoisonsOnItsOwnException) {
  // A guard taken inside a destructor that runs while another exception is
  // already in flight must not poison the lock by itself.
  Guarded<int> value(0);
  struct Cleanup {
    Guarded<int>& v;
    ~Cleanup() {
      auto held = v.lock();
      if (held) **held = 7;
    }
  };
  try {
    Cleanup cleanup{value};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.poisoned());
}

}  // namespace
}  // namespace quorvin::bridge
