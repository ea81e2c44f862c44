// What the program answers about browser tabs from its companions' reports,
// and how it asks one of them to close a tab.
#include "telemetry/companion/companion_hub.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace quorvin::telemetry::companion {
namespace {

// Records what the program sends to one host; may answer close requests.
class FakeLink final : public CompanionLink {
 public:
  std::function<void(const Json&)> on_send;
  bool send(const Json& message) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      sent.push_back(message);
    }
    if (on_send) on_send(message);
    return alive;
  }
  std::mutex mutex;
  std::vector<Json> sent;
  bool alive = true;
};

class Hub : public ::testing::Test {
 protected:
  // A connected companion whose host says it runs under `pid`.
  CompanionHub::ConnectionId browser(std::uint32_t pid, const std::string& exe, const std::string& brand,
                                     std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>()) {
    auto id = hub.connect(link);
    hub.receive(id, Json{{"type", "hello"}, {"browserPid", pid}, {"browserExe", exe}});
    hub.receive(id, Json{{"type", "hello"}, {"brand", brand}});
    return id;
  }
  void tab(CompanionHub::ConnectionId id, const std::string& url, std::int64_t at, bool focused = false) {
    hub.receive(id, Json{{"type", "tab"}, {"url", url}, {"title", "T " + url}, {"at", at}, {"focused", focused}});
  }
  void blur(CompanionHub::ConnectionId id, std::int64_t at) { hub.receive(id, Json{{"type", "blur"}, {"at", at}}); }
  std::optional<std::string> url_for(std::optional<std::uint32_t> pid, std::optional<std::string> desktop = "chromium") {
    auto found = hub.tab_for_window("Chromium", pid, desktop);
    if (!found) return std::nullopt;
    return found->url;
  }

  ManualClock clock{1'000'000};
  CompanionHub hub{clock};
};

TEST_F(Hub, TheTabIsTheReportOfTheBrowserWhoseProcessOwnsTheWindow) {
  auto chromium = browser(100, "chromium", "Chromium");
  auto firefox = browser(200, "firefox-esr", "Firefox");
  tab(chromium, "https://www.youtube.com/watch?v=1", 10, true);
  tab(firefox, "https://github.com/", 20, true);

  auto found = hub.tab_for_window("Chromium", 100, "chromium");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (BrowserTabInfo{"Chromium", "https://www.youtube.com/watch?v=1",
                                    "T https://www.youtube.com/watch?v=1", "youtube.com"}));
  EXPECT_EQ(url_for(200, "firefox-esr"), "https://github.com/");
  // A window of another process, whose desktop id names no companion's browser.
  EXPECT_EQ(url_for(300, "org.gnome.Terminal"), std::nullopt);
  EXPECT_EQ(url_for(std::nullopt, std::nullopt), std::nullopt);
}

TEST_F(Hub, WithoutAProcessMatchTheDesktopIdMayNameTheBrowser) {
  auto chrome = browser(100, "chrome", "Google Chrome");
  auto brave = browser(200, "", "Brave");
  tab(chrome, "https://a.example/", 10, true);
  tab(brave, "https://b.example/", 10, true);
  struct Case {
    std::optional<std::uint32_t> pid;
    std::string desktop_id;
    std::optional<std::string> url;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "google-chrome", "https://a.example/"},  // by executable
      {999, "com.google.Chrome", "https://a.example/"},       // a sandbox's own pid; by executable, any case
      {999, "brave-browser", "https://b.example/"},           // by brand
      {999, "chromium", std::nullopt},
      {200, "google-chrome", "https://b.example/"},            // the process decides first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop_id);
    EXPECT_EQ(url_for(c.pid, c.desktop_id), c.url);
  }
}

TEST_F(Hub, AReportCountsOnlyUntilTheBrowsersNextFocusChange) {
  auto id = browser(100, "chromium", "Chromium");
  EXPECT_EQ(url_for(100), std::nullopt);  // connected, nothing reported yet
  tab(id, "https://one.example/", 10, true);
  EXPECT_EQ(url_for(100), "https://one.example/");
  tab(id, "https://two.example/", 20);
  EXPECT_EQ(url_for(100), "https://two.example/");
  blur(id, 30);
  EXPECT_EQ(url_for(100), std::nullopt);
  // A report stamped before the focus left, arriving after it, stays stale.
  tab(id, "https://late.example/", 25);
  EXPECT_EQ(url_for(100), std::nullopt);
  tab(id, "https://three.example/", 40, true);
  EXPECT_EQ(url_for(100), "https://three.example/");
}

TEST_F(Hub, ProfilesOfOneBrowserShareItsFocus) {
  // Two profiles: two companions under one browser process.
  auto work = browser(100, "chromium", "Chromium");
  auto home = browser(100, "chromium", "Chromium");
  tab(work, "https://work.example/", 10, true);
  // The focus moves to the other profile's window: its report may arrive
  // before the first profile's blur.
  tab(home, "https://home.example/", 21, true);
  blur(work, 20);
  EXPECT_EQ(url_for(100), "https://home.example/");
  blur(home, 30);
  EXPECT_EQ(url_for(100), std::nullopt);
}

TEST_F(Hub, MessagesWithoutStampsAreStampedOnArrival) {
  auto id = browser(100, "chromium", "Chromium");
  hub.receive(id, Json{{"type", "tab"}, {"url", "https://x.example/"}, {"focused", true}});
  EXPECT_EQ(url_for(100), "https://x.example/");
  hub.receive(id, Json{{"type", "blur"}});
  EXPECT_EQ(url_for(100), std::nullopt);
}

TEST_F(Hub, MalformedMessagesChangeNothing) {
  auto id = browser(100, "chromium", "Chromium");
  tab(id, "https://ok.example/", 10, true);
  for (const Json& bad : {Json::array(), Json{{"type", 5}}, Json{{"type", "tab"}, {"url", 5}, {"at", 99}},
                          Json{{"type", "tab"}, {"title", "no url"}, {"at", 99}}, Json{{"url", "https://x/"}}}) {
    hub.receive(id, bad);
  }
  EXPECT_EQ(url_for(100), "https://ok.example/");
  hub.receive(12345, Json{{"type", "tab"}, {"url", "https://ghost/"}, {"at", 99}});
  EXPECT_EQ(url_for(100), "https://ok.example/");
}

TEST_F(Hub, ADisconnectedBrowserHasNoTab) {
  auto id = browser(100, "chromium", "Chromium");
  tab(id, "https://x.example/", 10, true);
  EXPECT_TRUE(hub.ever_reported());
  hub.disconnect(id);
  EXPECT_EQ(url_for(100), std::nullopt);
  EXPECT_EQ(hub.connection_count(), 0u);
  EXPECT_TRUE(hub.ever_reported());
}

TEST_F(Hub, ListenersHearEveryReportUntilTheyLetGo) {
  int calls = 0;
  auto handle = hub.on_report([&] { ++calls; });
  auto id = browser(100, "chromium", "Chromium");
  EXPECT_EQ(calls, 0);  // a hello changes no answer
  tab(id, "https://x.example/", 10, true);
  blur(id, 20);
  EXPECT_EQ(calls, 2);
  handle.reset();
  tab(id, "https://y.example/", 30, true);
  EXPECT_EQ(calls, 2);
}

TEST_F(Hub, CloseAsksTheCompanionOfTheNamedBrowserAndReportsItsAnswer) {
  auto chromium_link = std::make_shared<FakeLink>();
  auto firefox_link = std::make_shared<FakeLink>();
  auto chromium = browser(100, "chromium", "Chromium", chromium_link);
  auto firefox = browser(200, "firefox-esr", "Firefox", firefox_link);
  tab(chromium, "https://youtube.com/", 10, true);
  tab(firefox, "https://github.com/", 10, true);
  // The monitor named the browsers when it read their tabs.
  ASSERT_TRUE(hub.tab_for_window("Chromium Web Browser", 100, "chromium"));
  ASSERT_TRUE(hub.tab_for_window("Firefox ESR", 200, "firefox-esr"));

  chromium_link->on_send = [&](const Json& request) {
    hub.receive(chromium, Json{{"type", "closed"}, {"id", request["id"]}, {"ok", true}});
  };
  EXPECT_TRUE(hub.close_active_tab("Chromium Web Browser", std::chrono::seconds(5)));
  ASSERT_EQ(chromium_link->sent.size(), 1u);
  EXPECT_EQ(chromium_link->sent[0]["type"], "close-tab");
  EXPECT_TRUE(firefox_link->sent.empty());

  firefox_link->on_send = [&](const Json& request) {
    hub.receive(firefox, Json{{"type", "closed"}, {"id", request["id"]}, {"ok", false}});
  };
  EXPECT_FALSE(hub.close_active_tab("firefox esr", std::chrono::seconds(5)));  // any case; the companion said no
  EXPECT_EQ(firefox_link->sent.size(), 1u);
}

TEST_F(Hub, CloseFailsAtOnceWithoutACompanionOrAnAnswer) {
  auto link = std::make_shared<FakeLink>();
  auto id = browser(100, "chromium", "Chromium", link);
  EXPECT_FALSE(hub.close_active_tab("Opera", std::chrono::seconds(5)));
  EXPECT_TRUE(link->sent.empty());
  // Known by brand before the monitor ever named it; no answer in the time.
  EXPECT_FALSE(hub.close_active_tab("Chromium", std::chrono::milliseconds(0)));
  EXPECT_EQ(link->sent.size(), 1u);
  // An answer to another request, or from another companion, is not this one's.
  auto other = browser(300, "brave", "Brave");
  link->on_send = [&](const Json& request) {
    hub.receive(other, Json{{"type", "closed"}, {"id", request["id"]}, {"ok", true}});
    hub.receive(id, Json{{"type", "closed"}, {"id", request["id"].get<std::uint64_t>() + 1}, {"ok", true}});
  };
  EXPECT_FALSE(hub.close_active_tab("Chromium", std::chrono::milliseconds(0)));
  // A link that cannot send fails without waiting.
  link->on_send = nullptr;
  link->alive = false;
  EXPECT_FALSE(hub.close_active_tab("Chromium", std::chrono::hours(1)));
}

TEST_F(Hub, ActivateAsksForTheLatestTabThatShowedTheDomain) {
  auto chromium_link = std::make_shared<FakeLink>();
  auto firefox_link = std::make_shared<FakeLink>();
  auto chromium = browser(100, "chromium", "Chromium", chromium_link);
  auto firefox = browser(200, "firefox-esr", "Firefox", firefox_link);
  auto report = [&](CompanionHub::ConnectionId id, std::int64_t tab_id, const std::string& url, std::int64_t at) {
    hub.receive(id, Json{{"type", "tab"}, {"url", url}, {"title", url}, {"at", at}, {"tabId", tab_id}, {"windowId", 1}});
  };
  report(chromium, 11, "https://github.com/a", 10);
  report(chromium, 12, "https://www.github.com/b", 20);  // the same site, later
  report(chromium, 13, "https://github.com/c", 30);
  report(chromium, 13, "https://www.youtube.com/", 40);  // ...but that tab moved on
  report(chromium, 14, "https://www.youtube.com/watch", 50);
  report(firefox, 21, "https://github.com/", 60);
  chromium_link->on_send = [&](const Json& request) {
    hub.receive(chromium, Json{{"type", "activated"}, {"id", request["id"]}, {"ok", request["tabId"] == 12}});
  };

  EXPECT_TRUE(hub.activate_tab("Chromium", "github.com", std::chrono::seconds(5)));
  ASSERT_EQ(chromium_link->sent.size(), 1u);
  EXPECT_EQ(chromium_link->sent[0]["type"], "activate-tab");
  EXPECT_EQ(chromium_link->sent[0]["tabId"], 12);
  EXPECT_TRUE(firefox_link->sent.empty());

  // The companion says no (the tab was closed meanwhile).
  report(chromium, 15, "https://github.com/d", 70);
  EXPECT_FALSE(hub.activate_tab("Chromium", "github.com", std::chrono::seconds(5)));
  EXPECT_EQ(chromium_link->sent.back()["tabId"], 15);

  // Nothing to ask for: a site no tab showed, an empty domain, a browser without a companion.
  auto asked = chromium_link->sent.size();
  EXPECT_FALSE(hub.activate_tab("Chromium", "docs.example", std::chrono::seconds(5)));
  EXPECT_FALSE(hub.activate_tab("Chromium", "", std::chrono::seconds(5)));
  EXPECT_FALSE(hub.activate_tab("Opera", "github.com", std::chrono::seconds(5)));
  EXPECT_EQ(chromium_link->sent.size(), asked);
  // Reports without a tab id (an older companion) leave nothing to ask for.
  auto old = browser(300, "brave", "Brave");
  tab(old, "https://github.com/", 80, true);
  EXPECT_FALSE(hub.activate_tab("Brave", "github.com", std::chrono::seconds(5)));
}

TEST_F(Hub, ABrowserInFrontWithoutACompanionIsNamedUntilOneSpeaks) {
  EXPECT_EQ(hub.unheard_browser(), std::nullopt);
  EXPECT_FALSE(hub.tab_for_window("Chromium", 100, "chromium"));
  EXPECT_EQ(hub.unheard_browser(), "Chromium");
  EXPECT_FALSE(hub.ever_reported());
  auto id = browser(100, "chromium", "Chromium");
  tab(id, "https://github.com/", 10, true);
  EXPECT_TRUE(hub.tab_for_window("Chromium", 100, "chromium"));
  EXPECT_EQ(hub.unheard_browser(), std::nullopt);
}

TEST_F(Hub, ACompanionThatGoesAwayEndsTheWaitForItsAnswer) {
  auto link = std::make_shared<FakeLink>();
  auto id = browser(100, "chromium", "Chromium", link);
  std::promise<void> asked;
  link->on_send = [&](const Json&) { asked.set_value(); };
  auto closing = std::async(std::launch::async, [&] { return hub.close_active_tab("Chromium", std::chrono::hours(1)); });
  asked.get_future().wait();
  hub.disconnect(id);
  EXPECT_FALSE(closing.get());
}

}  // namespace
}  // namespace quorvin::telemetry::companion
