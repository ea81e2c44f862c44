#include "shell/visibility_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvin::shell {
namespace {

using std::chrono::milliseconds;

struct Case {
  std::string what;
  SightFacts facts;
  Unseen reason;
  milliseconds next;
};

SightFacts facts(bool blanked, bool locked, bool hidden, std::optional<std::uint64_t> idle) {
  SightFacts f;
  f.screen_blanked = blanked;
  f.session_locked = locked;
  f.window_hidden = hidden;
  f.idle_seconds = idle;
  return f;
}

class WhoCanSee : public ::testing::TestWithParam<Case> {};

TEST_P(WhoCanSee, PausesForTheFirstReasonAndLooksAgainInTime) {
  const Case& c = GetParam();
  const Unseen reason = why_unseen(c.facts);
  EXPECT_EQ(unseen_name(reason), unseen_name(c.reason)) << c.what;
  EXPECT_EQ(next_look(c.facts, reason).count(), c.next.count()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhoCanSee,
    ::testing::Values(
        // Someone at the desk: the idle limit is still far, so the look waits its longest.
        Case{"just typed", facts(false, false, false, 0), Unseen::None, kSlowLook},
        // The limit is a second away: the look comes in time to pause at two minutes, not later.
        Case{"a second short of two minutes", facts(false, false, false, 119), Unseen::None, milliseconds(1000)},
        Case{"two minutes without input", facts(false, false, false, 120), Unseen::Idle, kQuickLook},
        Case{"an hour away", facts(false, false, false, 3600), Unseen::Idle, kQuickLook},
        // A desktop whose monitor cannot read idle time still pauses for the other reasons.
        Case{"idle time unknown", facts(false, false, false, std::nullopt), Unseen::None, kSlowLook},
        Case{"screensaver on", facts(true, false, false, 5), Unseen::Blanked, kQuickLook},
        Case{"locked, just now", facts(false, true, false, 3), Unseen::Locked, kSlowLook},
        Case{"iconified", facts(false, false, true, 1), Unseen::Hidden, kSlowLook},
        // Several at once: the dark screen is named first, and input must end it at once.
        Case{"locked and blanked", facts(true, true, false, 600), Unseen::Blanked, kQuickLook},
        Case{"hidden and idle", facts(false, false, true, 600), Unseen::Hidden, kSlowLook}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name;
      for (char c : info.param.what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(WhoCanSee, AShorterIdleLimitPausesSooner) {
  EXPECT_EQ(unseen_name(why_unseen(facts(false, false, false, 2), 2)), "idle");
  EXPECT_EQ(unseen_name(why_unseen(facts(false, false, false, 1), 2)), "");
}

}  // namespace
}  // namespace quorvin::shell
