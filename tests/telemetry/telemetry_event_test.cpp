#include "telemetry/telemetry_event.h"

#include <gtest/gtest.h>

namespace quorvin::telemetry {
namespace {

TEST(TelemetryEventType, TextsAndEventNames) {
  struct Row {
    TelemetryEventType type;
    std::string text;
    std::string name;
  };
  std::vector<Row> rows = {
      {TelemetryEventType::AppSwitch, "app_switch", "telemetry:app-switch"},
      {TelemetryEventType::NonWhitelistedApp, "non_whitelisted_app", "telemetry:non-whitelisted-app"},
      {TelemetryEventType::TabSwitch, "tab_switch", "telemetry:tab-switch"},
      {TelemetryEventType::NonWhitelistedDomain, "non_whitelisted_domain", "telemetry:non-whitelisted-domain"},
      {TelemetryEventType::ReturnToWhitelisted, "return_to_whitelisted", "telemetry:return-to-whitelisted"},
      {TelemetryEventType::SessionStart, "session_start", "telemetry:session-start"},
      {TelemetryEventType::SessionEnd, "session_end", "telemetry:session-end"},
      {TelemetryEventType::InterventionTriggered, "intervention_triggered", "telemetry:intervention-triggered"},
      {TelemetryEventType::InterventionDismissed, "intervention_dismissed", "telemetry:intervention-triggered"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(to_string(row.type), row.text);
    EXPECT_EQ(event_name(row.type), row.name);
    EXPECT_EQ(parse_event_type(row.text), row.type);
    EXPECT_EQ(Json(row.text).get<TelemetryEventType>(), row.type);
  }
  EXPECT_FALSE(parse_event_type("App_Switch"));
  EXPECT_THROW(Json("tab-switch").get<TelemetryEventType>(), std::exception);
}

TEST(ActiveAppInfo, JsonRoundTripAndTolerantOptionalKeys) {
  ActiveAppInfo info{"Slack", std::nullopt, "general", 5};
  Json json = info;
  EXPECT_EQ(json.dump(), R"({"appName":"Slack","bundleId":null,"windowTitle":"general","activeSince":5})");
  EXPECT_EQ(json.get<ActiveAppInfo>(), info);
  auto minimal = Json::parse(R"({"appName":"X"})").get<ActiveAppInfo>();
  EXPECT_EQ(minimal, (ActiveAppInfo{"X", std::nullopt, std::nullopt, 0}));
  EXPECT_THROW(Json::parse(R"({"bundleId":"x"})").get<ActiveAppInfo>(), std::exception);
}

TEST(BrowserTabInfo, JsonKeysInOrder) {
  Json json = BrowserTabInfo{"Safari", "https://a.com/", std::nullopt, "a.com"};
  EXPECT_EQ(json.dump(), R"({"browser":"Safari","url":"https://a.com/","title":null,"domain":"a.com"})");
  EXPECT_EQ(json.get<BrowserTabInfo>(), (BrowserTabInfo{"Safari", "https://a.com/", std::nullopt, "a.com"}));
}

}  // namespace
}  // namespace quorvin::telemetry
