// PausableTimeLine cuts each pause out of the line: Resume moves the start
// by the pause measured from the last Pause, a Resume without a pause
// changes nothing, whatever else lives on the line moves before the pause
// ends, and stamps (of clock readings and of a source's own times) are
// truncated 100-ns units from the moved start.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "runtime/pausable_time_line.h"

using kelvo::runtime::PausableTimeLine;

namespace {

// Nanoseconds. The value is a multiple of 100, so the stamp tests that count from it begin with no
// leftover, and every step in the table below lies after it.
constexpr uint64_t kStart = 1'000'000;

struct Step {
  enum Kind { kPause, kResume, kSetStart } kind;
  uint64_t at;
  // An empty value expects Resume to report that no pause was open, which is a different answer
  // from 0, a pause of no length. For the other two kinds the field is not read.
  std::optional<int64_t> resumed = std::nullopt;  // what a Resume gives
};

struct PauseCase {
  const char* label;
  std::vector<Step> steps;
  uint64_t start;
  // The length of the last pause that was closed, and 0 as long as none was; an open pause does
  // not count yet.
  int64_t lastPause;
  bool paused;
};

}  // namespace

TEST(PausableTimeLine, PausesAreCutOutOfTheLine) {
  using S = Step;
  const PauseCase cases[] = {
      {"one pause", {{S::kPause, 2'000'000}, {S::kResume, 2'600'000, 600'000}}, kStart + 600'000, 600'000, false},
      {"resume without pause", {{S::kResume, 5'000'000}}, kStart, 0, false},
      {"a pause still open", {{S::kPause, 2'000'000}}, kStart, 0, true},
      {"a second pause measures from the later one",
       {{S::kPause, 2'000'000}, {S::kPause, 2'400'000}, {S::kResume, 2'600'000, 200'000}},
       kStart + 200'000,
       200'000,
       false},
      {"a second resume changes nothing",
       {{S::kPause, 2'000'000}, {S::kResume, 2'600'000, 600'000}, {S::kResume, 3'000'000}},
       kStart + 600'000,
       600'000,
       false},
      {"pauses add up, the last length is the last one's",
       {{S::kPause, 2'000'000},
        {S::kResume, 2'600'000, 600'000},
        {S::kPause, 4'000'000},
        {S::kResume, 4'050'000, 50'000}},
       kStart + 650'000,
       50'000,
       false},
      {"a pause of no length", {{S::kPause, 2'000'000}, {S::kResume, 2'000'000, 0}}, kStart, 0, false},
      {"a stop while paused leaves the pause open: a start set meanwhile moves by all of it",
       {{S::kPause, 2'000'000}, {S::kSetStart, 3'000'000}, {S::kResume, 3'500'000, 1'500'000}},
       3'000'000 + 1'500'000,
       1'500'000,
       false},
  };
  for (const PauseCase& c : cases) {
    PausableTimeLine line;
    line.SetStart(kStart);
    for (const Step& step : c.steps) {
      if (step.kind == Step::kPause) {
        line.Pause(step.at);
        EXPECT_TRUE(line.IsPaused()) << c.label;
      } else if (step.kind == Step::kSetStart) {
        // Moving the start does not close the pause: with a pause at 2 000 000, a start of 3 000
        // 000 and a Resume at 3 500 000, the full 1 500 000 is added and the start ends at 4 500
        // 000.
        line.SetStart(step.at);
      } else {
        EXPECT_EQ(line.Resume(step.at), step.resumed) << c.label << " at " << step.at;
      }
    }
    EXPECT_EQ(line.Start(), c.start) << c.label;
    EXPECT_EQ(line.LastPauseLength(), c.lastPause) << c.label;
    EXPECT_EQ(line.IsPaused(), c.paused) << c.label;
  }
}

TEST(PausableTimeLine, WhatElseIsOnTheLineMovesBeforeThePauseEnds) {
  PausableTimeLine line;
  line.SetStart(kStart);
  struct Seen {
    int64_t pause;
    uint64_t start;
    bool paused;
  };
  std::vector<Seen> seen;
  // Reads the line from inside Resume, so that an entry holds the state halfway through, not the
  // one left after the call.
  const auto record = [&](int64_t pause) { seen.push_back({pause, line.Start(), line.IsPaused()}); };

  EXPECT_EQ(line.Resume(3'000'000, record), std::nullopt);
  EXPECT_TRUE(seen.empty()) << "nothing moves without a pause";

  line.Pause(2'000'000);
  EXPECT_EQ(line.Resume(2'750'000, record), 750'000);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].pause, 750'000);
  EXPECT_EQ(seen[0].start, kStart + 750'000) << "the start has moved already";
  EXPECT_TRUE(seen[0].paused) << "a reader still sees the pause while the rest moves";
  EXPECT_FALSE(line.IsPaused());
}

TEST(PausableTimeLine, StampsAreTruncatedHundredNanosecondUnitsFromTheMovedStart) {
  PausableTimeLine line;
  line.SetStart(kStart);
  const struct {
    uint64_t now;
    int64_t stamp;
  } before[] = {{kStart, 0}, {kStart + 99, 0}, {kStart + 100, 1}, {kStart + 12'345, 123}};
  for (const auto& c : before) EXPECT_EQ(line.StampAt(c.now), c.stamp) << c.now;

  line.Pause(kStart + 40'000);
  // The start moves to kStart + 50 050, so the elapsed time at kStart + 90 050 is 40 000 ns, or
  // 400 units. The next unit is full 100 ns later, at kStart + 90 150.
  line.Resume(kStart + 90'050);  // a pause of 50 050 ns
  EXPECT_EQ(line.StampAt(kStart + 90'050), 400) << "the line goes on where the pause began";
  EXPECT_EQ(line.StampAt(kStart + 90'149), 400);
  EXPECT_EQ(line.StampAt(kStart + 90'150), 401);
}

TEST(PausableTimeLine, SourceStampsMoveByTheStartTruncatedToHundredNanoseconds) {
  PausableTimeLine notStarted;
  EXPECT_EQ(notStarted.MoveStamp(5'000), std::nullopt) << "a line that has not started takes nothing";

  PausableTimeLine line;
  line.SetStart(1'234'567);  // 12 345 units of 100 ns, 67 ns left over
  const struct {
    int64_t sourceStamp;
    std::optional<int64_t> moved;
  } cases[] = {{12'344, std::nullopt}, {12'345, 0}, {12'346, 1}, {20'000, 7'655}};
  // Both sides are counted in whole units: 20 000 - 12 345 = 7 655. A stamp equal to the truncated
  // start gives 0, and one unit earlier it lies before the line and gives nothing.
  for (const auto& c : cases) EXPECT_EQ(line.MoveStamp(c.sourceStamp), c.moved) << c.sourceStamp;

  line.Pause(2'000'000);
  // Truncated, the new start is 12 445 units, so 20 000 becomes 7 555, and 12 345, which gave 0
  // before the pause, now lies 100 units too early.
  line.Resume(2'010'000);  // the start moves to 1 244 567
  EXPECT_EQ(line.MoveStamp(12'345), std::nullopt) << "taken during the pause's share of the line";
  EXPECT_EQ(line.MoveStamp(20'000), 7'555);
}

TEST(PausableTimeLine, StartOnceKeepsTheFirstStartUntilItIsCleared) {
  PausableTimeLine line;
  EXPECT_EQ(line.StartOnce(5'000), 5'000u);
  EXPECT_EQ(line.StartOnce(9'000), 5'000u) << "a started line keeps its start";
  EXPECT_EQ(line.Start(), 5'000u);
  // Zero stands for a line without a start, so setting it is what clears the line.
  line.SetStart(0);
  EXPECT_EQ(line.StartOnce(9'000), 9'000u) << "a cleared line starts again";
}
