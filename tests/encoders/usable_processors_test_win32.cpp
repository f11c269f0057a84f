// Encoder threads are sized from the processors the process may run on: a
// process whose affinity mask holds one processor sees one.
#include <windows.h>

#include <gtest/gtest.h>

#include "usable_processors.h"

namespace kelvo::encoders {
namespace {

TEST(UsableProcessors, AreTheProcessorsOfTheAffinityMask) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  ASSERT_NE(process, 0u);
  const DWORD_PTR lowest = process & (~process + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
  const unsigned pinned = UsableProcessors();
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
  EXPECT_EQ(pinned, 1u);
  EXPECT_GE(UsableProcessors(), 1u);
}

}  // namespace
}  // namespace kelvo::encoders
