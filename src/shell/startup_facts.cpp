/*
 * Runs four registry commands and packs their answers into one script assignment, all or nothing.
 */
#include "shell/startup_facts.h"

#include <iostream>

namespace quorvin::shell {

std::string startup_facts_script(const bridge::CommandRegistry& registry) {
  const Json none = Json::object();
  auto badges = registry.invoke("init_badges", none);
  auto at_risk = registry.invoke("check_streak_at_risk", none);
  auto recovery = registry.invoke("get_recovery_data", none);
  auto calibration = registry.invoke("load_calibration", none);
  // All four have already run by here; only the first failure in this order is logged.
  for (const auto* answer : {&badges, &at_risk, &recovery, &calibration}) {
    if (!*answer) {
      std::cerr << "[Shell] The first screen's facts are not ready (" << answer->error()
                << "); the page reads them itself" << std::endl;
      return "";
    }
  }
  Json facts = Json::object();
  // True because init_badges succeeded; its answer is not passed on.
  facts["badgesInitialised"] = true;
  // A non-boolean answer, such as null, becomes false; get<bool>() alone would throw on it.
  facts["streakAtRisk"] = at_risk->is_boolean() && at_risk->get<bool>();
  facts["recovery"] = *recovery;
  facts["calibration"] = *calibration;
  // ASCII JSON is a JavaScript expression as it stands.
  return "window.__quorvinStartup = " + facts.dump(-1, ' ', true) + ";";
}

}  // namespace quorvin::shell
