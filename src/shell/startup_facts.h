#pragma once

#include <string>

#include "bridge/command_registry.h"

namespace quorvin::shell {

// The script that hands the page what its first screen depends on, read
// through the same commands the page would call (init_badges,
// check_streak_at_risk, get_recovery_data, load_calibration), so that it
// draws the bar, the calibration panel or the recovery prompt in its first
// frame. Empty when any of them fails: the page then asks for itself.
std::string startup_facts_script(const bridge::CommandRegistry& registry);

}  // namespace quorvin::shell
