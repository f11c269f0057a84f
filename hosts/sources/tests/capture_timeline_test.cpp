// A capture's time stamps follow its sample count from the first reported
// capture time: late or early arrival within the resync limit moves
// nothing, a report beyond it moves the time line to it.
#include "capture_timeline.h"

#include <gtest/gtest.h>

namespace kelvo::host {
namespace {

constexpr uint64_t kMs = 1'000'000;

TEST(CaptureTimeline, StampsFollowTheSampleCountNotTheArrival) {
  CaptureTimeline timeline(48000, 30 * kMs);
  EXPECT_FALSE(timeline.Anchored());
  timeline.Observe(0, 5000 * kMs);
  ASSERT_TRUE(timeline.Anchored());
  // Reports that jitter by up to 25 ms, as a loaded machine delivers them.
  const struct {
    int64_t frame;
    int64_t jitterMs;
  } reports[] = {{480, 12}, {960, -20}, {48000, 25}, {96000, -25}};
  for (const auto& report : reports) {
    const int64_t reportedNs = 5'000'000'000 + report.frame * 1'000'000 / 48 + report.jitterMs * 1'000'000;
    timeline.Observe(report.frame, static_cast<uint64_t>(reportedNs));
  }
  EXPECT_EQ(timeline.Resyncs(), 0);
  EXPECT_EQ(timeline.StampNs(0), 5000 * kMs);
  EXPECT_EQ(timeline.StampNs(480), 5010 * kMs);
  EXPECT_EQ(timeline.StampNs(48000), 6000 * kMs);
  EXPECT_EQ(timeline.StampNs(1), 5000 * kMs + 20833) << "a single frame is 1/48000 s";
  EXPECT_EQ(timeline.StampNs(int64_t{48000} * 3600 * 10), 5000 * kMs + 36000000 * kMs) << "ten hours, no overflow";
}

TEST(CaptureTimeline, AReportBeyondTheLimitMovesTheTimeLine) {
  const struct {
    const char* name;
    int64_t offMs;
  } cases[] = {{"data lost in an overrun: later than the count says", 200}, {"a device clock running fast", -45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureTimeline timeline(48000, 30 * kMs);
    timeline.Observe(0, 1000 * kMs);
    const uint64_t reported = static_cast<uint64_t>(static_cast<int64_t>(2000 * kMs) + c.offMs * 1000000);
    timeline.Observe(48000, reported);
    EXPECT_EQ(timeline.Resyncs(), 1);
    EXPECT_EQ(timeline.StampNs(48000), reported);
    EXPECT_EQ(timeline.StampNs(96000), reported + 1000 * kMs);
  }
}

}  // namespace
}  // namespace kelvo::host
