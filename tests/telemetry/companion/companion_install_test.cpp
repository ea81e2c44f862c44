// What `quorvin --install-browser-companion` writes, and where it finds the host.
#include "telemetry/companion/companion_install.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/test_support.h"

namespace quorvin::telemetry::companion {
namespace {

namespace fs = std::filesystem;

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
  auto written = install_host_manifests("/opt/q/quorvin-browser-host", targets);
  ASSERT_TRUE(written) << written.error();
  std::vector<std::string> relative;
  for (const auto& file : *written) relative.push_back(fs::relative(file, home).string());
  EXPECT_EQ(relative, (std::vector<std::string>{
                          ".config/chromium/NativeMessagingHosts/app.quorvin.browser_host.json",
                          ".config/google-chrome/NativeMessagingHosts/app.quorvin.browser_host.json",
                          ".config/BraveSoftware/Brave-Browser/NativeMessagingHosts/app.quorvin.browser_host.json",
                          ".mozilla/native-messaging-hosts/app.quorvin.browser_host.json"}));
  Json chromium = read_json(written->front());
  EXPECT_EQ(chromium["name"], "app.quorvin.browser_host");
  EXPECT_EQ(chromium["path"], "/opt/q/quorvin-browser-host");
  EXPECT_EQ(chromium["type"], "stdio");
  EXPECT_EQ(chromium["allowed_origins"], Json::array({"chrome-extension://manlkblglkjgemmjokegglcbhbjmmmom/"}));
  EXPECT_FALSE(chromium.contains("allowed_extensions"));
  Json firefox = read_json(written->back());
  EXPECT_EQ(firefox["allowed_extensions"], Json::array({"browser-companion@quorvin.app"}));
  EXPECT_FALSE(firefox.contains("allowed_origins"));
}

TEST(CompanionInstall, TheHostIsFoundBesideTheProgramOrInItsLibexecFolder) {
  quorvin::testing::TempDir dir;
  fs::create_directories(dir.path() / "build");
  EXPECT_EQ(find_browser_host(dir.path() / "build" / "quorvin"), std::nullopt);
  std::ofstream(dir.path() / "build" / "quorvin-browser-host") << "";
  EXPECT_EQ(find_browser_host(dir.path() / "build" / "quorvin"), dir.path() / "build" / "quorvin-browser-host");

  fs::create_directories(dir.path() / "usr" / "bin");
  fs::create_directories(dir.path() / "usr" / "libexec" / "quorvin");
  std::ofstream(dir.path() / "usr" / "libexec" / "quorvin" / "quorvin-browser-host") << "";
  EXPECT_EQ(find_browser_host(dir.path() / "usr" / "bin" / "quorvin"),
            dir.path() / "usr" / "libexec" / "quorvin" / "quorvin-browser-host");
}

TEST(CompanionInstall, AFolderThatCannotBeMadeIsReported) {
  quorvin::testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "";
  auto written = install_host_manifests("/h", {{"Chromium", dir.path() / "file" / "hosts", false}});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot create"), std::string::npos) << written.error();
}

}  // namespace
}  // namespace quorvin::telemetry::companion
