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
