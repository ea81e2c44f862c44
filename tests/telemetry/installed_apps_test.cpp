#include "telemetry/installed_apps.h"

#include <gtest/gtest.h>

#include "telemetry/desktop_fixture.h"
#include "telemetry/fake_process_runner.h"
#include "testing/test_support.h"

namespace quorvin::telemetry {
namespace {

using telemetry::testing::app_entry;
using telemetry::testing::write_entry;

struct CategoryCase {
  std::string name;
  std::optional<std::string> id;
  std::optional<std::string> category;
};

void PrintTo(const CategoryCase& c, std::ostream* os) { *os << c.name; }

class Categorize : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(Categorize, ByIdentifierThenNameFragments) {
  EXPECT_EQ(categorize_app(GetParam().name, GetParam().id), GetParam().category) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Categorize,
    ::testing::Values(CategoryCase{"Visual Studio Code", "com.microsoft.VSCode", "editor"},
                      CategoryCase{"Microsoft Edge", "com.microsoft.edgemac", "browser"},
                      CategoryCase{"Microsoft Edge", std::nullopt, "browser"},
                      CategoryCase{"Archive Utility", "com.apple.archiveutility", "browser"},
                      CategoryCase{"Vivaldi", "com.vivaldi.Vivaldi", "browser"},
                      CategoryCase{"Slack", "com.tinyspeck.slackmacgap", "communication"},
                      CategoryCase{"Google Meet", std::nullopt, "communication"},
                      CategoryCase{"GIMP", std::nullopt, "design"},
                      CategoryCase{"Things 3", std::nullopt, "productivity"},
                      CategoryCase{"Microsoft Word", std::nullopt, "office"},
                      CategoryCase{"Spotify", std::nullopt, "media"},
                      CategoryCase{"Alacritty", std::nullopt, "terminal"},
                      CategoryCase{"Calculator", std::nullopt, std::nullopt},
                      CategoryCase{"Terminal", "org.mozilla.firefox.fake", "browser"},
                      CategoryCase{"Files", "firefox.desktop", "browser"}));

TEST(IsKnownBrowser, VivaldiIsKnownHereAndLinuxIdsToo) {
  EXPECT_TRUE(is_known_browser("com.vivaldi.Vivaldi"));
  EXPECT_TRUE(is_known_browser("google-chrome.desktop"));
  EXPECT_FALSE(is_known_browser("Google-chrome"));  // a window class is not an installed id
  EXPECT_FALSE(is_known_browser(std::nullopt));
}

TEST(InstalledApp, JsonKeysInOrder) {
  Json json = InstalledApp{"Zoom", "us.zoom.xos", "/Applications/Zoom.app", "communication", false};
  EXPECT_EQ(json.dump(),
            R"({"name":"Zoom","identifier":"us.zoom.xos","path":"/Applications/Zoom.app",)"
            R"("category":"communication","isBrowser":false})");
}

TEST(ScanMacOSApps, ListsBundlesWithMdlsIdentifiers) {
  quorvin::testing::TempDir dir;
  auto apps_dir = dir.path() / "Applications";
  for (const char* bundle : {"Zoom.app", "calendar.app", "Safari.app", "Readme.txt", "Tools/Inner.app", "Odd.APP"}) {
    std::filesystem::create_directories(apps_dir / bundle);
  }
  testing::FakeProcessRunner runner;
  // Directory order is unspecified: answer by path.
  struct Answering final : ProcessRunner {
    tl::expected<ProcessOutput, std::string> run(const std::vector<std::string>& argv,
                                                 std::chrono::milliseconds) override {
      calls.push_back(argv);
      const std::string& path = argv.back();
      if (path.ends_with("Safari.app")) return ProcessOutput{0, false, "com.apple.Safari\n", ""};
      if (path.ends_with("Zoom.app")) return ProcessOutput{0, false, "(null)\n", ""};
      return ProcessOutput{1, false, "", "could not find"};
    }
    Status spawn_detached(const std::vector<std::string>&) override { return {}; }
    std::vector<std::vector<std::string>> calls;
  } answering;
  auto apps = scan_macos_apps(answering, {apps_dir, dir.path() / "missing"});
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_EQ(apps[0].name, "calendar");
  EXPECT_EQ(apps[0].identifier, "calendar");
  EXPECT_EQ(apps[1].name, "Safari");
  EXPECT_EQ(apps[1].identifier, "com.apple.Safari");
  EXPECT_TRUE(apps[1].is_browser);
  EXPECT_EQ(apps[1].category, "browser");
  EXPECT_EQ(apps[2].name, "Zoom");
  EXPECT_EQ(apps[2].identifier, "zoom");
  EXPECT_FALSE(apps[2].is_browser);
  EXPECT_EQ(apps[2].path, (apps_dir / "Zoom.app").string());
  ASSERT_EQ(answering.calls.size(), 3u);
  for (const auto& call : answering.calls) {
    EXPECT_EQ(std::vector<std::string>(call.begin(), call.end() - 1),
              (std::vector<std::string>{"mdls", "-name", "kMDItemCFBundleIdentifier", "-raw"}));
  }
}

TEST(ScanLinuxApps, XdgEntriesWithShadowingAndHiddenOnes) {
  quorvin::testing::TempDir dir;
  auto home = dir.path() / "home/applications";
  auto system = dir.path() / "system/applications";
  write_entry(home, "editor.desktop", app_entry("Home Editor", "home-editor"));
  write_entry(system, "editor.desktop", app_entry("System Editor", "system-editor"));
  write_entry(home, "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
  write_entry(system, "gone.desktop", app_entry("Gone Again", "gone"));
  write_entry(system, "quiet.desktop", app_entry("Quiet", "quiet", "NoDisplay=true\n"));
  write_entry(system, "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://x\n");
  write_entry(system, "web.desktop", app_entry("Epiphany Web", "epiphany", "Categories=Network;WebBrowser;\n"));
  write_entry(system, "firefox.desktop", app_entry("Firefox", "firefox %u"));
  write_entry(system, "kde/konsole.desktop", app_entry("Konsole", "konsole"));
  write_entry(system, "bad.desktop", "[Desktop Entry]\nType=Application\nName=Caf\xC3\n");
  write_entry(system, "notes.txt", app_entry("Not An Entry", "x"));

  auto apps = scan_linux_apps({home, system, dir.path() / "missing"});
  std::vector<std::string> names;
  for (const auto& app : apps) names.push_back(app.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Caf\xEF\xBF\xBD", "Epiphany Web", "Firefox", "Home Editor", "Konsole"}));
  EXPECT_EQ(apps[1].identifier, "web.desktop");
  EXPECT_TRUE(apps[1].is_browser);
  EXPECT_EQ(apps[1].category, "browser");
  EXPECT_TRUE(apps[2].is_browser);
  EXPECT_EQ(apps[3].identifier, "editor.desktop");
  EXPECT_EQ(apps[3].path, (home / "editor.desktop").string());
  EXPECT_EQ(apps[4].identifier, "kde-konsole.desktop");
}

}  // namespace
}  // namespace quorvin::telemetry
