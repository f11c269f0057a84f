// Where a split recording's parts begin and what they are called: the part
// names beside the output path, and the key frames at which a new part is
// due for each limit.
#include "segment_policy.h"

#include <gtest/gtest.h>

#include "kelvo/segment_names.h"

namespace broker::mux {
namespace {

// The number has at least three digits and grows when needed, so part 1000 gives "name-1000". A
// dot counts as an extension only inside the last path component and not at its start:
// "dir.d/name" and ".hidden" get the number at the end. Both '/' and '\' separate components.
TEST(SegmentNames, ThePartNumberGoesBeforeTheExtension) {
  const struct {
    const char* path;
    int part;
    const char* expected;
  } cases[] = {
      {"name.mkv", 0, "name-000.mkv"},      {"dir/name.mp4", 7, "dir/name-007.mp4"},
      {"dir.d/name", 12, "dir.d/name-012"}, {"a.b.ts", 999, "a.b-999.ts"},
      {"name", 1000, "name-1000"},          {".hidden", 1, ".hidden-001"},
      {"dir\\.x", 2, "dir\\.x-002"},        {"C:\\rec\\clip.mkv", 3, "C:\\rec\\clip-003.mkv"},
  };
  for (const auto& c : cases) EXPECT_EQ(kelvo::SegmentPath(c.path, c.part), c.expected) << c.path;
}

// Limits are inclusive and a limit of 0 is off: with 20000000 as the duration, 19999999 is not due
// and 20000000 is, whatever the bytes. Either limit alone suffices. A part time of 0 is never due,
// even with the byte limit passed, so a part cannot end at its own first frame.
TEST(SegmentPolicy, APartEndsAtTheFirstKeyFramePastALimit) {
  const struct {
    const char* name;
    int64_t maxDuration;
    int64_t maxBytes;
    int64_t partTime;
    int64_t partBytes;
    bool due;
  } cases[] = {
      {"below the duration", 20000000, 0, 19999999, 1 << 30, false},
      {"at the duration", 20000000, 0, 20000000, 0, true},
      {"past the duration", 20000000, 0, 25000000, 0, true},
      {"below the size", 0, 1000000, 1 << 30, 999999, false},
      {"at the size", 0, 1000000, 1, 1000000, true},
      {"both: the size first", 20000000, 1000000, 1, 2000000, true},
      {"both: the duration first", 20000000, 1000000, 20000000, 10, true},
      {"both: neither", 20000000, 1000000, 10, 10, false},
      {"the part's first frame", 1, 1, 0, 1 << 30, false},
      {"no limit", 0, 0, 1LL << 40, 1LL << 40, false},
  };
  for (const auto& c : cases) {
    // Each case gets its own policy, so no limit carries over from the one before.
    SegmentPolicy policy;
    ASSERT_TRUE(policy.SetLimits(c.maxDuration, c.maxBytes)) << c.name;
    EXPECT_EQ(policy.Due(c.partTime, c.partBytes), c.due) << c.name;
  }
}

TEST(SegmentPolicy, PartsAreNumberedFromTheirStart) {
  SegmentPolicy policy;
  EXPECT_FALSE(policy.Active());
  EXPECT_EQ(policy.PathOf("out.mkv"), "out.mkv") << "without a limit the output path itself";
  // One negative limit refuses the whole call, even when the other is valid.
  EXPECT_FALSE(policy.SetLimits(-1, 0));
  EXPECT_FALSE(policy.SetLimits(0, -5));
  EXPECT_FALSE(policy.Active()) << "a refused limit changes nothing";
  ASSERT_TRUE(policy.SetLimits(0, 4096));
  EXPECT_TRUE(policy.Active());
  EXPECT_EQ(policy.PathOf("out.mkv"), "out-000.mkv");
  EXPECT_EQ(policy.PartStart(), 0);
  // Advance takes the new part's start on the recording's clock, not a length: after 30000000 and
  // 61000000 the start is 61000000, not their sum, and the part number is 2.
  policy.Advance(30000000);
  policy.Advance(61000000);
  EXPECT_EQ(policy.Part(), 2);
  EXPECT_EQ(policy.PartStart(), 61000000);
  EXPECT_EQ(policy.PathOf("out.mkv"), "out-002.mkv");
}

}  // namespace
}  // namespace broker::mux
