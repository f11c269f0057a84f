// The reports' printf-style text comes out whole, however long it is.
#include "formatted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::inspect {
namespace {

TEST(FormattedText, FormatsEveryValueAndCutsNothing) {
  EXPECT_EQ(Formatted("%d x %.2f, %s", 3, 1.5, "ok"), "3 x 1.50, ok");
  EXPECT_EQ(Formatted("%s", ""), "");
  // Longer than any fixed line buffer a report would use.
  const std::string path(1000, 'p');
  const std::string text = Formatted("%s: %lld frames", path.c_str(), 42LL);
  EXPECT_EQ(text.size(), path.size() + 11);
  EXPECT_EQ(text, path + ": 42 frames");
}

}  // namespace
}  // namespace kelvo::inspect
