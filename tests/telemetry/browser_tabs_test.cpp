#include "telemetry/browser_tabs.h"

#include <gtest/gtest.h>

#include "telemetry/fake_process_runner.h"

namespace quorvin::telemetry {
namespace {

struct DomainCase {
  std::string url;
  std::optional<std::string> domain;
};

void PrintTo(const DomainCase& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class ExtractDomain : public ::testing::TestWithParam<DomainCase> {};

TEST_P(ExtractDomain, ReducesAUrlToItsDomain) { EXPECT_EQ(extract_domain(GetParam().url), GetParam().domain); }

INSTANTIATE_TEST_SUITE_P(
    Table, ExtractDomain,
    ::testing::Values(DomainCase{"https://www.github.com/org/repo", "github.com"},
                      DomainCase{"http://example.com", "example.com"},
                      DomainCase{"  https://example.com/a  ", "example.com"},
                      DomainCase{"http://localhost:3000/app", "localhost:3000"},
                      DomainCase{"https://WWW.Example.com/", "WWW.Example.com"},
                      DomainCase{"chrome://settings/privacy", "chrome:"},
                      DomainCase{"about:blank", "about:blank"},
                      DomainCase{"HTTPS://example.com/", "HTTPS:"},
                      DomainCase{"https://user:pw@host.com/x", "user:pw@host.com"},
                      DomainCase{"https://", ""},
                      DomainCase{"   ", std::nullopt},
                      DomainCase{"", std::nullopt}));

TEST(IsBrowser, SubstringOfTheKnownIds) {
  EXPECT_TRUE(is_browser("com.google.Chrome"));
  EXPECT_TRUE(is_browser("com.google.Chrome.canary"));
  EXPECT_TRUE(is_browser("org.mozilla.firefox"));
  EXPECT_TRUE(is_browser("company.thebrowser.Browser"));
  EXPECT_FALSE(is_browser("com.vivaldi.Vivaldi"));
  EXPECT_FALSE(is_browser("com.google.chrome"));
  EXPECT_FALSE(is_browser(std::nullopt));
}

TEST(IsLinuxBrowser, DesktopIdsAndClasses) {
  for (const char* id : {"firefox.desktop", "firefox-esr.desktop", "google-chrome.desktop", "chromium.desktop",
                         "brave-browser.desktop", "microsoft-edge.desktop", "vivaldi-stable.desktop",
                         "opera.desktop", "Google-chrome", "Navigator.firefox"}) {
    EXPECT_TRUE(is_linux_browser(std::string(id))) << id;
  }
  EXPECT_FALSE(is_linux_browser(std::string("org.gnome.Terminal.desktop")));
  EXPECT_FALSE(is_linux_browser(std::nullopt));
}

TEST(TabScripts, AreTheExactTexts) {
  EXPECT_EQ(chrome_tab_script(),
            "\n        tell application \"Google Chrome\"\n"
            "            if (count of windows) > 0 then\n"
            "                set currentTab to active tab of front window\n"
            "                set tabUrl to URL of currentTab\n"
            "                set tabTitle to title of currentTab\n"
            "                return tabUrl & \"|\" & tabTitle\n"
            "            end if\n"
            "        end tell\n    ");
  EXPECT_EQ(safari_tab_script(),
            "\n        tell application \"Safari\"\n"
            "            if (count of windows) > 0 then\n"
            "                set currentTab to current tab of front window\n"
            "                set tabUrl to URL of currentTab\n"
            "                set tabTitle to name of currentTab\n"
            "                return tabUrl & \"|\" & tabTitle\n"
            "            end if\n"
            "        end tell\n    ");
}

TEST(GetBrowserTab, ReadsChromeThroughOsascript) {
  testing::FakeProcessRunner runner;
  runner.push_ok("https://www.github.com/x|GitHub | Home \n");
  auto tab = get_browser_tab(runner, std::string("com.google.Chrome.beta"));
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->browser, "Chrome");
  EXPECT_EQ(tab->url, "https://www.github.com/x");
  EXPECT_EQ(tab->title, "GitHub ");  // cut at the second bar, blank kept
  EXPECT_EQ(tab->domain, "github.com");
  ASSERT_EQ(runner.calls().size(), 1u);
  EXPECT_EQ(runner.calls()[0], (std::vector<std::string>{"osascript", "-e", chrome_tab_script()}));
}

TEST(GetBrowserTab, SafariUsesItsOwnScript) {
  testing::FakeProcessRunner runner;
  runner.push_ok("https://a.com/|A");
  auto tab = get_browser_tab(runner, std::string("com.apple.Safari"));
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->browser, "Safari");
  EXPECT_EQ(runner.calls()[0][2], safari_tab_script());
}

TEST(GetBrowserTab, NoTabCases) {
  testing::FakeProcessRunner runner;
  EXPECT_FALSE(get_browser_tab(runner, std::nullopt));
  EXPECT_FALSE(get_browser_tab(runner, std::string("org.mozilla.firefox")));
  EXPECT_TRUE(runner.calls().empty());  // unread browsers start no process
  runner.push_ok("");                   // no window: the script prints nothing
  EXPECT_FALSE(get_browser_tab(runner, std::string("com.google.Chrome")));
  runner.push_exit(1, "execution error: not allowed");
  EXPECT_FALSE(get_browser_tab(runner, std::string("com.google.Chrome")));
  runner.push_timeout();
  EXPECT_FALSE(get_browser_tab(runner, std::string("com.google.Chrome")));
  runner.push_cannot_start("No such file or directory");
  EXPECT_FALSE(get_browser_tab(runner, std::string("com.google.Chrome")));
}

TEST(ParseTabOutput, InvalidUtf8BecomesReplacement) {
  auto tab = parse_tab_output("Chrome", "https://a.com/|caf\xC3 x");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->title, "caf\xEF\xBF\xBD x");
}

}  // namespace
}  // namespace quorvin::telemetry
