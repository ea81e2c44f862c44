/*
 * Checks three things: the reading of desktop entry text, the splitting of Exec lines and the list
 * of application folders. The first two get literal strings. The folder test changes environment
 * variables for the whole process, so it holds a SavedEnv for each one it touches.
 */
#include "telemetry/desktop_entries.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorvin::telemetry {
namespace {

// The text mixes in a CRLF line end, a Name[de] after the plain Name and a second group with its
// own Name and Exec. A parser that let later lines win would answer "New Window".
TEST(ParseDesktopEntry, ReadsOnlyTheMainGroupAndUnlocalisedKeys) {
  auto entry = parse_desktop_entry(
      "# comment\n[Desktop Entry]\r\nType=Application\r\nName=Text Editor\nName[de]=Texteditor\n"
      "Exec=gedit %U\nStartupWMClass=Gedit\nCategories=GNOME;Utility;\n"
      "[Desktop Action new]\nName=New Window\nExec=gedit --new\n",
      "org.gnome.gedit.desktop", "/x/org.gnome.gedit.desktop");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Text Editor");
  EXPECT_EQ(entry->exec, "gedit %U");
  EXPECT_EQ(entry->startup_wm_class, "Gedit");
  EXPECT_EQ(entry->categories, (std::vector<std::string>{"GNOME", "Utility"}));
  EXPECT_TRUE(entry->is_application);
  // A key before any group header belongs to no group, so there is no entry.
  EXPECT_FALSE(parse_desktop_entry("Name=x\n", "x.desktop", "x"));
}

TEST(ExecArguments, FieldCodesAndQuoting) {
  struct Case {
    std::string exec;
    std::vector<std::string> args;
    std::string program;
  };
  // %u, %U and %F vanish, while %% becomes one percent sign. In the fourth case env and its
  // assignment stay in the arguments but are passed over for the program, giving "code".
  std::vector<Case> cases = {
      {"firefox %u", {"firefox"}, "firefox"},
      {"/usr/bin/google-chrome-stable --incognito %U", {"/usr/bin/google-chrome-stable", "--incognito"},
       "google-chrome-stable"},
      {"\"/opt/My App/run\" --name \"a \\\"b\\\"\" 100%%", {"/opt/My App/run", "--name", "a \"b\"", "100%"}, "run"},
      {"env GDK_BACKEND=x11 code --new-window %F", {"env", "GDK_BACKEND=x11", "code", "--new-window"}, "code"},
      {"", {}, ""},
      {"  ", {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exec_arguments(c.exec), c.args) << c.exec;
    EXPECT_EQ(exec_program(c.exec), c.program) << c.exec;
  }
}

// Restores an environment variable when the test ends.
struct SavedEnv {
  explicit SavedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedEnv() {
    if (value_) setenv(name_, value_->c_str(), 1);
    else unsetenv(name_);
  }
  const char* name_;
  // Empty when the variable was unset, which is not the same as set to "": the destructor then
  // removes it again.
  std::optional<std::string> value_;
};

TEST(ApplicationDirs, FollowTheXdgVariables) {
  SavedEnv home("HOME"), data_home("XDG_DATA_HOME"), data_dirs("XDG_DATA_DIRS");
  setenv("XDG_DATA_HOME", "/h", 1);
  // The empty element between the colons is dropped, leaving /a and /b.
  setenv("XDG_DATA_DIRS", "/a::/b", 1);
  EXPECT_EQ(application_dirs(), (std::vector<std::filesystem::path>{"/h/applications", "/a/applications",
                                                                    "/b/applications"}));
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(application_dirs(), (std::vector<std::filesystem::path>{"/home/u/.local/share/applications",
                                                                    "/usr/local/share/applications",
                                                                    "/usr/share/applications"}));
}

}  // namespace
}  // namespace quorvin::telemetry
