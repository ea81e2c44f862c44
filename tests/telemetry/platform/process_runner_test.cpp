#include "telemetry/platform/process_runner.h"

#include <gtest/gtest.h>

namespace quorvin::telemetry {
namespace {

TEST(PosixProcessRunner, CapturesOutputAndStatusWithoutAShell) {
  PosixProcessRunner runner;
  // The argument reaches the program as one word: no shell splits or expands it.
  auto out = runner.run({"printf", "%s|", "a b; echo $HOME \"q\""});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->success());
  EXPECT_EQ(out->stdout_text, "a b; echo $HOME \"q\"|");
  auto failed = runner.run({"ls", "/definitely/not/here"});
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->success());
  EXPECT_NE(failed->exit_status, 0);
  EXPECT_FALSE(failed->stderr_text.empty());
}

// Names from desktop entries and window titles reach a child byte for byte,
// whatever they hold; one too long for the kernel is a start error, not a crash.
TEST(PosixProcessRunner, ArgumentsArriveVerbatimAndAnOversizedOneIsRefused) {
  PosixProcessRunner runner;
  const std::string words[] = {"quote \" and 'single'", "back\\slash\\", "two\nlines\tand a tab",
                               "not utf-8: \xff\xc3", "$(touch /tmp/x) `id` *"};
  for (const std::string& word : words) {
    auto out = runner.run({"printf", "%s", word});
    ASSERT_TRUE(out) << word;
    EXPECT_EQ(out->stdout_text, word);
  }
  auto huge = runner.run({"printf", "%s", std::string(1024 * 1024, 'x')});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "Argument list too long");
}

TEST(PosixProcessRunner, MissingProgramIsAStartError) {
  PosixProcessRunner runner;
  auto out = runner.run({"quorvin-no-such-program"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "No such file or directory");
  EXPECT_FALSE(runner.run({}));
}

TEST(PosixProcessRunner, AHungChildIsKilledAtTheLimit) {
  PosixProcessRunner runner;
  // `sleep` stands in for a script that never answers; the limit is short so
  // the test does not wait for the real one.
  auto out = runner.run({"sleep", "600"}, std::chrono::milliseconds(100));
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->timed_out);
  EXPECT_FALSE(out->success());
}

TEST(PosixProcessRunner, LargeOutputOnBothStreamsDoesNotDeadlock) {
  PosixProcessRunner runner;
  auto out = runner.run({"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stdout_text.size(), 300000u);
  EXPECT_EQ(out->stderr_text.size(), 300000u);
}

}  // namespace
}  // namespace quorvin::telemetry
