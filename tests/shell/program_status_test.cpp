/*
 * Checks how a status report from the page becomes the program's status, and how changes to it are
 * paced. A JSON report is parsed into a ProgramStatus, which is then written as one line of text
 * and as versioned JSON; reports of the wrong shape are refused, while numbers out of range are
 * clamped. The ChangePacer tests pass in their own time points, so nothing sleeps: changed() says
 * whether to send now, due() when a held change may go, and fire() whether the timer has something
 * to send.
 */
#include "shell/program_status.h"

#include <gtest/gtest.h>

namespace quorvin::shell {
namespace {

using namespace std::chrono_literals;
using TimePoint = ChangePacer::TimePoint;

// A refused report fails the test but does not stop it: the caller goes on with a default status,
// so its own checks fail as well instead of reading an absent value.
ProgramStatus parsed(const Json& report) {
  auto status = parse_page_status(report);
  EXPECT_TRUE(status) << status.error();
  return status.value_or(ProgramStatus{});
}

TEST(ProgramStatus, EachStateReadsAsOneLineAndAsVersionedJson) {
  struct Case {
    Json report;
    const char* line;
    Json json;
  };
  // The cases also pin the defaults and the rounding. Fields missing from a report come out as 0,
  // false or null, a bandwidth of 71.5 reads as 72, and 754 seconds read as 12:34 (12 * 60 + 34).
  // The streak shows in the idle line only, and "delay-gate" loses its hyphen in the line but
  // keeps it in the JSON.
  const Case cases[] = {
      {{{"state", "idle"}, {"bandwidth", 80}, {"streak", 3}, {"calibrated", true}},
       "Idle · bandwidth 80 · streak 3",
       {{"version", 1}, {"state", "idle"}, {"mode", nullptr}, {"elapsedSeconds", 0}, {"plannedSeconds", 0},
        {"bandwidth", 80}, {"streak", 3}, {"calibrated", true}, {"intervention", nullptr}}},
      {{{"state", "not-calibrated"}, {"bandwidth", 75}},
       "Calibrate today",
       {{"version", 1}, {"state", "not-calibrated"}, {"mode", nullptr}, {"elapsedSeconds", 0},
        {"plannedSeconds", 0}, {"bandwidth", 75}, {"streak", 0}, {"calibrated", false}, {"intervention", nullptr}}},
      {{{"state", "session"}, {"mode", "Flow"}, {"elapsedSeconds", 754}, {"plannedSeconds", 1500},
        {"bandwidth", 71.5}, {"calibrated", true}},
       "Flow 12:34 / 25:00 · bandwidth 72",
       {{"version", 1}, {"state", "session"}, {"mode", "Flow"}, {"elapsedSeconds", 754}, {"plannedSeconds", 1500},
        {"bandwidth", 72}, {"streak", 0}, {"calibrated", true}, {"intervention", nullptr}}},
      {{{"state", "paused"}, {"mode", "Zen"}, {"elapsedSeconds", 60}, {"plannedSeconds", 5400}, {"bandwidth", 50}},
       "Zen 01:00 / 90:00 · bandwidth 50 · paused",
       {{"version", 1}, {"state", "paused"}, {"mode", "Zen"}, {"elapsedSeconds", 60}, {"plannedSeconds", 5400},
        {"bandwidth", 50}, {"streak", 0}, {"calibrated", false}, {"intervention", nullptr}}},
      {{{"state", "session"}, {"mode", "Flow"}, {"elapsedSeconds", 61}, {"plannedSeconds", 1500},
        {"bandwidth", 40}, {"intervention", "delay-gate"}},
       "Flow 01:01 / 25:00 · bandwidth 40 · delay gate",
       {{"version", 1}, {"state", "session"}, {"mode", "Flow"}, {"elapsedSeconds", 61}, {"plannedSeconds", 1500},
        {"bandwidth", 40}, {"streak", 0}, {"calibrated", false}, {"intervention", "delay-gate"}}},
  };
  for (const Case& c : cases) {
    ProgramStatus status = parsed(c.report);
    EXPECT_EQ(status_line(status), c.line);
    EXPECT_EQ(status_json(status), c.json) << status_json(status).dump();
  }
}

TEST(ProgramStatus, OutsideASessionTheClockModeAndGateAreNotReported) {
  // A page that leaves a stale clock in its report after the session ended.
  ProgramStatus status = parsed({{"state", "post-session"}, {"mode", "Flow"}, {"elapsedSeconds", 99},
                                 {"plannedSeconds", 1500}, {"intervention", "delay-gate"}, {"bandwidth", 64}});
  EXPECT_FALSE(status.mode);
  EXPECT_FALSE(status.intervention);
  EXPECT_EQ(status.elapsed_seconds, 0);
  EXPECT_EQ(status_line(status), "Session ended · bandwidth 64");
}

TEST(ProgramStatus, TheNotRunningStatusSaysSo) {
  EXPECT_EQ(status_line(not_running_status()), "Quorvin is not running");
  EXPECT_EQ(status_json(not_running_status())["state"], "not-running");
}

TEST(ProgramStatus, ReportsThatDoNotFitAreRefused) {
  // Each entry has one thing wrong: no object at all, a state of the wrong type or unknown, an
  // unknown mode or intervention, or a field of the wrong type.
  for (const Json& report : {Json::array(), Json{{"state", 3}}, Json{{"state", "dreaming"}},
                             Json{{"state", "session"}, {"mode", "Turbo"}},
                             Json{{"state", "session"}, {"intervention", "popup"}},
                             Json{{"state", "idle"}, {"bandwidth", "high"}},
                             Json{{"state", "idle"}, {"calibrated", "yes"}}}) {
    EXPECT_FALSE(parse_page_status(report)) << report.dump();
  }
}

TEST(ProgramStatus, WildNumbersAreClampedNotOverflowed) {
  ProgramStatus status = parsed({{"state", "session"}, {"elapsedSeconds", 1e300}, {"bandwidth", -4}});
  // The limit is 36 hours, 129600 seconds. 1e300 does not fit an integer, so it has to be limited
  // before it is converted.
  EXPECT_EQ(status.elapsed_seconds, 36 * 3600);
  EXPECT_EQ(status.bandwidth, 0);
}

TEST(ProgramStatus, ClockText) {
  EXPECT_EQ(clock_text(0), "00:00");
  EXPECT_EQ(clock_text(59), "00:59");
  EXPECT_EQ(clock_text(754), "12:34");
  // Minutes do not roll over into hours: 6005 seconds read as 100:05.
  EXPECT_EQ(clock_text(100 * 60 + 5), "100:05");
  EXPECT_EQ(clock_text(-3), "00:00");
}

TEST(ChangePacer, TheFirstChangeGoesOutAtOnce) {
  ChangePacer pacer;
  TimePoint t0{};
  EXPECT_TRUE(pacer.changed(t0 + 5s));
  EXPECT_FALSE(pacer.due());
}

TEST(ChangePacer, ChangesWithinASecondAreHeldAndTheLatestSentOnceItHasPassed) {
  ChangePacer pacer;
  TimePoint t0{};
  ASSERT_TRUE(pacer.changed(t0));
  EXPECT_FALSE(pacer.changed(t0 + 100ms));
  EXPECT_FALSE(pacer.changed(t0 + 400ms));
  EXPECT_FALSE(pacer.changed(t0 + 900ms));
  ASSERT_TRUE(pacer.due());
  // Counted from the send at t0, not from the latest change at 900 ms, so a steady stream of
  // changes cannot push the held one back for good.
  EXPECT_EQ(*pacer.due(), t0 + 1s);
  EXPECT_FALSE(pacer.fire(t0 + 999ms)) << "a timer that fires early sends nothing";
  EXPECT_TRUE(pacer.fire(t0 + 1s));
  EXPECT_FALSE(pacer.due());
  EXPECT_FALSE(pacer.fire(t0 + 3s)) << "nothing held, nothing to send";
}

TEST(ChangePacer, SendsNeverComeCloserThanTheIntervalUnderAStreamOfChanges) {
  ChangePacer pacer;
  TimePoint t0{};
  std::vector<TimePoint> sent;
  // A change every 250 ms for ten seconds, the held one sent as soon as due.
  for (auto now = t0; now <= t0 + 10s; now += 250ms) {
    // The held change is tried before the new one. At 1 s the change held since 250 ms goes out,
    // and the one arriving at that same moment is held until 2 s, so the sends fall on whole
    // seconds.
    if (auto due = pacer.due(); due && *due <= now && pacer.fire(*due)) sent.push_back(*due);
    if (pacer.changed(now)) sent.push_back(now);
  }
  ASSERT_GE(sent.size(), 10u);
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i] - sent[i - 1], 1s);
}

TEST(ChangePacer, AChangeAfterAQuietSpellGoesOutAtOnce) {
  ChangePacer pacer;
  TimePoint t0{};
  ASSERT_TRUE(pacer.changed(t0));
  EXPECT_TRUE(pacer.changed(t0 + 1500ms));
  EXPECT_FALSE(pacer.changed(t0 + 2s));
  // The interval runs from the latest send, at 1500 ms, so the change at 2 s is held until 2500
  // ms.
  EXPECT_EQ(*pacer.due(), t0 + 2500ms);
}

}  // namespace
}  // namespace quorvin::shell
