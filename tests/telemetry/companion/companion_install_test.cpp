// What `quorvin --install-browser-companion` writes, and where it finds the host.
#include "telemetry/companion/companion_install.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/test_support.h"

namespace quorvin::telemetry::companion {
namespace {

namespace fs = std::filesystem;

// Runs the companion installer's functions on real folders. Each test that touches files builds a
// small tree in a temporary folder, calls the function under test, and compares the returned paths
// or reads the manifests back with read_json. The lookups are given the path of a running program
// and search around it; that program file need not exist. A lookup that finds nothing gives an
// empty optional, while a failed install gives an error text. Only the argument parser's tests
// work without files, apart from the current folder.
Json read_json(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

TEST(CompanionInstall, EachBrowserGetsAManifestAllowingOnlyTheCompanion) {
  quorvin::testing::TempDir dir;
  fs::path home = dir.path() / "home";
  auto targets = user_manifest_targets(home, home / ".config");
  // Nothing under home exists yet, so the call must create each browser's folder chain as well as
  // the manifest.
  auto written = install_host_manifests("/opt/q/quorvin-browser-host", targets);
  ASSERT_TRUE(written) << written.error();
  std::vector<std::string> relative;
  // Made relative to home so that the temporary folder's name drops out. The order is part of the
  // check: front() is read below as Chromium's manifest and back() as Firefox's.
  for (const auto& file : *written) relative.push_back(fs::relative(file, home).string());
  EXPECT_EQ(relative, (std::vector<std::string>{
                          ".config/chromium/NativeMessagingHosts/app.quorvin.browser_host.json",
                          ".config/google-chrome/NativeMessagingHosts/app.quorvin.browser_host.json",
                          ".config/BraveSoftware/Brave-Browser/NativeMessagingHosts/app.quorvin.browser_host.json",
                          ".config/microsoft-edge/NativeMessagingHosts/app.quorvin.browser_host.json",
                          ".mozilla/native-messaging-hosts/app.quorvin.browser_host.json"}));
  Json chromium = read_json(written->front());
  EXPECT_EQ(chromium["name"], "app.quorvin.browser_host");
  EXPECT_EQ(chromium["path"], "/opt/q/quorvin-browser-host");
  EXPECT_EQ(chromium["type"], "stdio");
  // Chromium browsers identify the calling extension by its origin, Firefox by its add-on id. Each
  // manifest must carry its own key and not the other's.
  EXPECT_EQ(chromium["allowed_origins"], Json::array({"chrome-extension://manlkblglkjgemmjokegglcbhbjmmmom/"}));
  EXPECT_FALSE(chromium.contains("allowed_extensions"));
  Json firefox = read_json(written->back());
  EXPECT_EQ(firefox["allowed_extensions"], Json::array({"browser-companion@quorvin.app"}));
  EXPECT_FALSE(firefox.contains("allowed_origins"));
}

TEST(CompanionInstall, TheHostIsFoundBesideTheProgramOrInItsLibexecFolder) {
  quorvin::testing::TempDir dir;
  fs::create_directories(dir.path() / "build");
  // The build folder is there but holds no host yet: the answer is empty, not a guessed path.
  EXPECT_EQ(find_browser_host(dir.path() / "build" / "quorvin"), std::nullopt);
  // An empty file is enough to be found. The temporary stream closes at the end of the statement,
  // so the file is on disk before the lookup.
  std::ofstream(dir.path() / "build" / "quorvin-browser-host") << "";
  EXPECT_EQ(find_browser_host(dir.path() / "build" / "quorvin"), dir.path() / "build" / "quorvin-browser-host");

  fs::create_directories(dir.path() / "usr" / "bin");
  fs::create_directories(dir.path() / "usr" / "libexec" / "quorvin");
  std::ofstream(dir.path() / "usr" / "libexec" / "quorvin" / "quorvin-browser-host") << "";
  // No host lies beside usr/bin/quorvin, so the lookup goes up to usr and down into
  // libexec/quorvin.
  EXPECT_EQ(find_browser_host(dir.path() / "usr" / "bin" / "quorvin"),
            dir.path() / "usr" / "libexec" / "quorvin" / "quorvin-browser-host");
}

TEST(CompanionInstall, AnOwnUserDataDirGetsAChromiumManifestInsideIt) {
  quorvin::testing::TempDir dir;
  auto written = install_host_manifests("/h", {user_data_dir_target(dir.path() / "profile")});
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(written->size(), 1u);
  EXPECT_EQ(written->front(), dir.path() / "profile" / "NativeMessagingHosts" / "app.quorvin.browser_host.json");
  EXPECT_TRUE(read_json(written->front()).contains("allowed_origins"));
}

TEST(CompanionInstall, UserDataDirArguments) {
  struct Case {
    std::vector<std::string> args;
    // Empty when the arguments are refused. Without arguments the parse succeeds with an empty
    // list, which is a different answer.
    std::optional<std::vector<fs::path>> dirs;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, std::vector<fs::path>{}, ""},
      {{"--user-data-dir", "/a", "--user-data-dir=/b c"}, std::vector<fs::path>{"/a", "/b c"}, ""},
      {{"--user-data-dir"}, std::nullopt, "--user-data-dir needs a folder"},
      {{"--user-data-dir="}, std::nullopt, "--user-data-dir needs a folder"},
      {{"--profile", "/a"}, std::nullopt, "unknown option --profile"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a successful parse is also checked to leave the text empty.
    std::string error;
    auto dirs = parse_user_data_dirs(c.args, error);
    EXPECT_EQ(dirs, c.dirs) << ::testing::PrintToString(c.args);
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  // Kept out of the table because the expected path depends on the folder the test runs in.
  auto relative = parse_user_data_dirs({"--user-data-dir", "rel"}, error);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->front(), fs::current_path() / "rel");
}

TEST(CompanionInstall, TheExtensionIsFoundFromTheBuildFolderOrAnInstall) {
  quorvin::testing::TempDir dir;
  // Lays out a package with one folder per browser family; the signed-off Firefox archive is
  // optional, as the first lookup below needs it absent.
  auto make_package = [](const fs::path& base, bool xpi) {
    fs::create_directories(base / "chromium");
    fs::create_directories(base / "firefox");
    std::ofstream(base / "chromium" / "manifest.json") << "{}";
    std::ofstream(base / "firefox" / "manifest.json") << "{}";
    if (xpi) std::ofstream(base / "quorvin-companion-firefox.xpi") << "";
  };
  EXPECT_FALSE(find_extension_package(dir.path() / "build" / "quorvin").chromium_dir);

  make_package(dir.path() / "build" / "browser", false);
  auto built = find_extension_package(dir.path() / "build" / "quorvin");
  EXPECT_EQ(built.chromium_dir, dir.path() / "build" / "browser" / "chromium");
  EXPECT_EQ(built.firefox_dir, dir.path() / "build" / "browser" / "firefox");
  EXPECT_EQ(built.firefox_xpi, std::nullopt);  // packaged without zip

  fs::path share = dir.path() / "usr" / "share" / "quorvin" / "browser-companion";
  make_package(share, true);
  // Both starting points must lead to the same share folder, though bin lies one level below usr
  // and libexec/quorvin two.
  for (const fs::path& from : {dir.path() / "usr" / "bin" / "quorvin",
                               dir.path() / "usr" / "libexec" / "quorvin" / "quorvin-browser-host"}) {
    fs::create_directories(from.parent_path());
    auto installed = find_extension_package(from);
    EXPECT_EQ(installed.chromium_dir, share / "chromium") << from;
    EXPECT_EQ(installed.firefox_xpi, share / "quorvin-companion-firefox.xpi") << from;
  }
}

TEST(CompanionInstall, AFolderThatCannotBeMadeIsReported) {
  quorvin::testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "";
  // A regular file stands where a parent folder is needed, so creation fails whatever rights the
  // test runs with; a folder without write permission would not stop root.
  auto written = install_host_manifests("/h", {{"Chromium", dir.path() / "file" / "hosts", false}});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot create"), std::string::npos) << written.error();
}

}  // namespace
}  // namespace quorvin::telemetry::companion
