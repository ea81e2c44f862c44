#include "shell/autostart.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/test_support.h"

namespace quorvin::shell {
namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// What a desktop's launcher would run from the entry: GLib's own reading of
// the file and of its Exec line (it refuses entries whose program does not
// exist, so tests point them at real files).
std::string launched_executable(const std::filesystem::path& entry) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  if (info == nullptr) return "<entry refused>";
  // Launching expands the field codes (none here) and splits the line as a
  // shell would; the first word is the program.
  const char* commandline = g_app_info_get_commandline(G_APP_INFO(info));
  gchar** argv = nullptr;
  gint argc = 0;
  std::string first = "<no command>";
  if (commandline != nullptr && g_shell_parse_argv(commandline, &argc, &argv, nullptr) && argc >= 1) first = argv[0];
  g_strfreev(argv);
  g_object_unref(info);
  return first;
}

// An executable file at `path`, with its folders.
std::string make_program(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

TEST(Autostart, EntryLivesInTheAutostartFolderUnderTheApplicationId) {
  EXPECT_EQ(autostart_entry_path("/home/u/.config"), "/home/u/.config/autostart/app.quorvin.desktop.desktop");
}

TEST(Autostart, ConfigHomeFollowsXdgThenHome) {
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  const char* saved_home = std::getenv("HOME");
  std::string xdg = saved_xdg ? saved_xdg : "", home = saved_home ? saved_home : "";
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
  EXPECT_EQ(user_config_home().value(), "/elsewhere/config");
  // A relative value is not a valid base directory and is ignored.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(user_config_home().value(), "/home/someone/.config");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(user_config_home().value(), "/home/someone/.config");
  unsetenv("HOME");
  EXPECT_FALSE(user_config_home());
  if (saved_xdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  if (saved_home) setenv("HOME", home.c_str(), 1);
}

TEST(Autostart, OffUntilTurnedOnThenOffAgain) {
  testing::TempDir dir;
  auto entry = autostart_entry_path(dir.path() / "config");
  EXPECT_FALSE(autostart_enabled(entry));

  std::string program = make_program(dir.path() / "bin" / "quorvin");
  ASSERT_TRUE(set_autostart(entry, true, program));
  EXPECT_TRUE(autostart_enabled(entry));
  EXPECT_EQ(launched_executable(entry), program);
  // Nothing but the entry is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()),
                          std::filesystem::directory_iterator()),
            1);

  ASSERT_TRUE(set_autostart(entry, false, "/usr/bin/quorvin"));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(autostart_enabled(entry));
  // Turning off what is already off succeeds.
  EXPECT_TRUE(set_autostart(entry, false, "/usr/bin/quorvin"));
}

TEST(Autostart, ExecStartsExactlyThisExecutableWhateverItsPath) {
  testing::TempDir dir;
  auto entry = autostart_entry_path(dir.path());
  for (const std::string folder : {"Quorvin App", "o'neil", "a\"b", "$HOME", "back\\slash", "semi;colon", "tick`s",
                                    "plain"}) {
    std::string executable = make_program(dir.path() / folder / "quorvin");
    ASSERT_TRUE(set_autostart(entry, true, executable));
    EXPECT_EQ(launched_executable(entry), executable) << read(entry);
  }
  // A literal percent sign is doubled, as the format requires (GLib itself
  // refuses to launch such a path, so only the text is checked).
  ASSERT_TRUE(set_autostart(entry, true, "/tmp/100%/quorvin"));
  EXPECT_NE(read(entry).find("Exec=\"/tmp/100%%/quorvin\"\n"), std::string::npos) << read(entry);
}

TEST(Autostart, EntryPassesTheDesktopFileValidator) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "desktop-file-validate is not installed (Debian desktop-file-utils)";
  }
  testing::TempDir dir;
  auto entry = autostart_entry_path(dir.path());
  ASSERT_TRUE(set_autostart(entry, true, "/opt/Quorvin App/bin/quorvin"));
  std::string command = "desktop-file-validate '" + entry.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << read(entry);
}

TEST(Autostart, AnEntryTheDesktopSwitchedOffCountsAsOff) {
  testing::TempDir dir;
  auto entry = dir.path() / "entry.desktop";
  write(entry, "[Desktop Entry]\nType=Application\nExec=quorvin\nHidden=true\n");
  EXPECT_FALSE(autostart_enabled(entry));
  write(entry, "[Desktop Entry]\nType=Application\nExec=quorvin\nX-GNOME-Autostart-enabled=false\n");
  EXPECT_FALSE(autostart_enabled(entry));
  // The keys count only in the main group.
  write(entry, "[Desktop Entry]\nType=Application\nExec=quorvin\n[Desktop Action x]\nHidden=true\n");
  EXPECT_TRUE(autostart_enabled(entry));
}

TEST(Autostart, FailureNamesWhatCouldNotBeWritten) {
  testing::TempDir dir;
  // A file where the autostart folder should be.
  write(dir.path() / "autostart", "not a folder");
  auto entry = autostart_entry_path(dir.path());
  auto done = set_autostart(entry, true, "/usr/bin/quorvin");
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("Failed to create " + (dir.path() / "autostart").string()), std::string::npos)
      << done.error();
  EXPECT_FALSE(autostart_enabled(entry));
}

}  // namespace
}  // namespace quorvin::shell
