/*
 * Asks a browser companion, through the hub, to close or bring back a tab, and logs the attempt
 * and its outcome.
 */
#include "telemetry/companion/companion_tabs.h"

#include "telemetry/telemetry_log.h"

namespace quorvin::telemetry::companion {

Result close_tab_through(CompanionHub* hub, const std::string& browser_name, std::chrono::milliseconds timeout) {
  log_line("[Telemetry] Closing tab in browser: " + browser_name);
  // A null hub is tested first and counts as no companion answering, so callers may pass one.
  // Either failure writes the same log line and returns false.
  if (hub == nullptr || !hub->close_active_tab(browser_name, timeout)) {
    log_line("[Telemetry] Failed to close tab in " + browser_name + ": no browser companion answered");
    return false;
  }
  log_line("[Telemetry] Successfully closed tab in: " + browser_name);
  return true;
}

Result activate_tab_through(CompanionHub* hub, const std::string& browser_name, const std::string& domain,
                            std::chrono::milliseconds timeout) {
  log_line("[Telemetry] Bringing back " + domain + " in browser: " + browser_name);
  // The hub gets the domain as well as the browser, and a false answer or a null hub is reported
  // as no companion having that tab.
  if (hub == nullptr || !hub->activate_tab(browser_name, domain, timeout)) {
    log_line("[Telemetry] Failed to bring back " + domain + " in " + browser_name +
             ": no browser companion has that tab");
    return false;
  }
  log_line("[Telemetry] Successfully brought back " + domain + " in: " + browser_name);
  return true;
}

}  // namespace quorvin::telemetry::companion
