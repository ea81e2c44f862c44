// The scripted probe's /__test/ endpoints on a running test bridge: a page
// test sets the frontmost app and the tab and sees the monitor's events.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "telemetry/platform/scripted_monitor.h"
#include "test_bridge.h"
#include "testing/test_support.h"

namespace quorvin::testbridge {
namespace {

class ProbeEndpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    BridgeOptions options;
    options.data_dir = dir.path() / "data";
    options.platform = "linux-x11";
    auto bridge = TestBridge::create(options);
    ASSERT_TRUE(bridge) << bridge.error();
    bridge_ = std::move(*bridge);
    auto port = bridge_->start(0);
    ASSERT_TRUE(port) << port.error();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", *port);
  }

  httplib::Result post(const std::string& path, const std::string& body, bool with_token = true) {
    httplib::Headers headers;
    if (with_token) headers.emplace("X-Quorvin-Token", bridge_->token());
    return client_->Post(path.c_str(), headers, body, "application/json");
  }

  quorvin::testing::TempDir dir;
  std::unique_ptr<TestBridge> bridge_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ProbeEndpoints, SetTheScriptedFrontmostAppAndTab) {
  auto* probe = bridge_->scripted_monitor();
  ASSERT_NE(probe, nullptr);
  EXPECT_FALSE(probe->get_frontmost_app());  // nothing set yet: a failing probe

  auto set = post("/__test/frontmost", R"({"appName":"Google Chrome","bundleId":"google-chrome.desktop","windowTitle":"YouTube"})");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 200);
  EXPECT_EQ(set->body, R"({"ok":null})");
  auto app = probe->get_frontmost_app();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->app_name, "Google Chrome");
  EXPECT_EQ(app->bundle_id, "google-chrome.desktop");
  EXPECT_EQ(app->window_title, "YouTube");

  ASSERT_EQ(post("/__test/tab", R"({"browser":"Chrome","url":"https://youtube.com/","title":"YouTube","domain":"youtube.com"})")->status, 200);
  auto tab = probe->get_browser_tab(app->bundle_id);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->domain, "youtube.com");

  ASSERT_EQ(post("/__test/tab", "null")->status, 200);
  EXPECT_FALSE(probe->get_browser_tab(app->bundle_id));
  ASSERT_EQ(post("/__test/frontmost", "null")->status, 200);
  EXPECT_FALSE(probe->get_frontmost_app());
}

TEST_F(ProbeEndpoints, RefuseBadBodiesAndMissingTokens) {
  EXPECT_EQ(post("/__test/frontmost", R"({"appName":"X"})", false)->status, 403);
  EXPECT_EQ(post("/__test/frontmost", R"({"bundleId":"x"})")->status, 400);
  EXPECT_EQ(post("/__test/frontmost", R"({"appName":7})")->status, 400);
  EXPECT_EQ(post("/__test/frontmost", "[1]")->status, 400);
  EXPECT_EQ(post("/__test/tab", "{not json")->status, 400);
  EXPECT_FALSE(bridge_->scripted_monitor()->get_frontmost_app());
}

}  // namespace
}  // namespace quorvin::testbridge
