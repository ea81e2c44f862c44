/*
 * Checks how the facts known about a window (instance, class, pid) turn into an application name
 * and a desktop entry id. Before each test the fixture writes four entries into a temporary
 * directory, and the resolvers it hands out read that directory together with a scripted
 * executable lookup. The tests cover the ways a window finds its entry, the fallback names when it
 * finds none, entries added while a resolver is in use, and matching by a typed name.
 */
#include "telemetry/platform/app_resolver.h"

#include <gtest/gtest.h>

#include "telemetry/desktop_fixture.h"
#include "testing/test_support.h"

namespace quorvin::telemetry {
namespace {

using telemetry::testing::app_entry;
using telemetry::testing::write_entry;

class AppResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_entry(apps(), "code.desktop", app_entry("Visual Studio Code", "/usr/share/code/code %F",
                                                  "StartupWMClass=Code\n"));
    write_entry(apps(), "firefox.desktop", app_entry("Firefox Web Browser", "firefox %u"));
    write_entry(apps(), "org.gnome.Terminal.desktop", app_entry("Terminal", "gnome-terminal"));
    write_entry(apps(), "slack.desktop", app_entry("Slack", "/usr/bin/slack %U"));
  }
  std::filesystem::path apps() const { return dir.path() / "applications"; }

  // The lookup ignores the pid and gives the same answer for each one, so no real process is
  // needed. It holds its own copy of exe, which keeps it valid after this call returns.
  AppResolver resolver(std::optional<std::string> exe = std::nullopt) {
    return AppResolver({apps()}, [exe](std::uint32_t) { return exe; });
  }

  quorvin::testing::TempDir dir;
};

WindowFacts window(std::optional<std::string> instance, std::optional<std::string> klass,
                   std::optional<std::uint32_t> pid = std::nullopt) {
  WindowFacts f;
  f.window = 42;
  f.instance = std::move(instance);
  f.wm_class = std::move(klass);
  f.pid = pid;
  return f;
}

TEST_F(AppResolverTest, MatchesByStartupClassIdAndExecutable) {
  struct Case {
    std::string what;
    WindowFacts facts;
    std::optional<std::string> exe;
    std::string name;
    std::optional<std::string> id;
  };
  std::vector<Case> cases = {
      {"startup class", window("code", "Code"), std::nullopt, "Visual Studio Code", "code.desktop"},
      {"desktop id", window("Navigator", "firefox"), std::nullopt, "Firefox Web Browser", "firefox.desktop"},
      {"reverse-domain id", window("gnome-terminal-server", "Terminal"), std::nullopt, "Terminal",
       "org.gnome.Terminal.desktop"},
      {"executable of the pid", window("chat", "Chat"), std::string("slack"), "Slack", "slack.desktop"},
      {"no entry: the class", window("xeyes", "XEyes"), std::nullopt, "XEyes", std::nullopt},
      {"nothing at all", window(std::nullopt, std::nullopt), std::nullopt, "Unknown", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = resolver(c.exe);
    WindowFacts facts = c.facts;
    // Only the row with an executable gets a pid. Its class "Chat" fits none of the entries, so
    // the result must come through the lookup's "slack".
    if (c.exe) facts.pid = 1234;
    ResolvedApp app = r.resolve(facts);
    EXPECT_EQ(app.app_name, c.name) << c.what;
    EXPECT_EQ(app.bundle_id, c.id) << c.what;
  }
}

TEST_F(AppResolverTest, SeesEntriesAddedLater) {
  auto r = resolver();
  // Resolving before the entry exists matters: a resolver that kept its first listing would answer
  // "Zed" again below.
  EXPECT_EQ(r.resolve(window("zed", "Zed")).app_name, "Zed");
  write_entry(apps(), "dev.zed.Zed.desktop", app_entry("Zed Editor", "zed"));
  EXPECT_EQ(r.resolve(window("zed", "Zed")).app_name, "Zed Editor");
}

TEST_F(AppResolverTest, MatchesTheNamesAUserMightPass) {
  auto r = resolver();
  WindowFacts code = window("code", "Code");
  EXPECT_TRUE(r.matches(code, "Visual Studio Code"));
  EXPECT_TRUE(r.matches(code, "visual studio code"));
  EXPECT_TRUE(r.matches(code, "code.desktop"));
  EXPECT_TRUE(r.matches(code, "Code"));
  // Part of a name is not a match, and neither is an empty one.
  EXPECT_FALSE(r.matches(code, "Visual Studio"));
  EXPECT_FALSE(r.matches(code, ""));
  EXPECT_EQ(r.find_entry("slack")->id, "slack.desktop");
  EXPECT_EQ(r.find_entry("Firefox Web Browser")->exec, "firefox %u");
  EXPECT_FALSE(r.find_entry("Nope"));
}

}  // namespace
}  // namespace quorvin::telemetry
