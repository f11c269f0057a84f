// The block copy writes exactly the bytes it is given, whatever the length
// and the alignment of either end, and the row copy keeps to its strides.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/block_copy.h"

using kelvo::runtime::CopyBlock;
using kelvo::runtime::CopyRows;

namespace {

// Targets are filled with this before a copy, so a changed byte outside the copied range shows a
// stray write.
constexpr uint8_t kUntouched = 0xEE;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The step 131 is odd, so 256 neighbouring bytes all differ, and the second term shifts each
  // following run: byte 0 is 1 and byte 256 is 8. A copy displaced by a whole 256 bytes is
  // therefore noticed too.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7 + 1);
  return bytes;
}

}  // namespace

TEST(BlockCopy, CopiesEveryLengthAndAlignmentExactly) {
  // The lengths sit on and beside 64, 128 and 4096, where a copy done in larger steps would pass
  // to its tail; the last is a big block with three odd bytes.
  const size_t lengths[] = {0, 1, 15, 63, 64, 65, 127, 128, 1000, 4096, 4097, 518400 + 3};
  const size_t offsets[] = {0, 1, 16, 33};
  for (size_t length : lengths) {
    for (size_t from : offsets) {
      for (size_t to : offsets) {
        const std::vector<uint8_t> source = Pattern(length + from);
        // Leaves guard bytes on both sides. With an offset of 33 and a length of 65 the target has
        // 106 bytes, of which 0 to 32 and 98 to 105 must stay untouched.
        std::vector<uint8_t> target(length + to + 8, kUntouched);
        CopyBlock(target.data() + to, source.data() + from, length);
        for (size_t i = 0; i < to; ++i) ASSERT_EQ(target[i], kUntouched) << length << " " << from << " " << to;
        for (size_t i = 0; i < length; ++i) {
          ASSERT_EQ(target[to + i], source[from + i]) << "length " << length << " byte " << i;
        }
        for (size_t i = to + length; i < target.size(); ++i) ASSERT_EQ(target[i], kUntouched) << length;
      }
    }
  }
}

TEST(BlockCopy, RowsKeepToTheirStrides) {
  const struct {
    ptrdiff_t dstStride, srcStride;
    size_t rowBytes, rows;
  } cases[] = {
      {100, 100, 100, 7},   // contiguous: one block
      {112, 100, 100, 7},   // wider destination: the gaps stay
      {100, 136, 100, 7},   // wider source: its gaps are not read into the rows
      {-100, 100, 100, 7},  // bottom-up destination
      {100, 100, 0, 7},    {100, 100, 100, 0},
  };
  for (const auto& c : cases) {
    // One stride more than the rows need keeps the buffers non-empty for zero rows and leaves a
    // spare stretch behind the last row to check.
    const size_t srcSpan = static_cast<size_t>(c.srcStride < 0 ? -c.srcStride : c.srcStride) * (c.rows + 1);
    const size_t dstSpan = static_cast<size_t>(c.dstStride < 0 ? -c.dstStride : c.dstStride) * (c.rows + 1);
    const std::vector<uint8_t> source = Pattern(srcSpan);
    std::vector<uint8_t> target(dstSpan, kUntouched);
    // A negative stride walks backwards, so the start is the row highest in memory: with -100 and
    // 7 rows it is byte 600, and the last row lands at byte 0.
    uint8_t* dst = c.dstStride < 0 ? target.data() + static_cast<ptrdiff_t>(c.rows - 1) * -c.dstStride : target.data();
    if (c.rows == 0) dst = target.data();
    CopyRows(dst, c.dstStride, source.data(), c.srcStride, c.rowBytes, c.rows);
    // The expected image is built byte by byte and compared whole, so a write into a stride gap or
    // the spare stretch fails as well as a wrong pixel.
    std::vector<uint8_t> expected(dstSpan, kUntouched);
    for (size_t row = 0; row < c.rows; ++row) {
      for (size_t i = 0; i < c.rowBytes; ++i) {
        expected[static_cast<size_t>(dst - target.data() + static_cast<ptrdiff_t>(row) * c.dstStride) + i] =
            source[row * static_cast<size_t>(c.srcStride) + i];
      }
    }
    EXPECT_EQ(target, expected) << "strides " << c.dstStride << "/" << c.srcStride << " rows " << c.rows;
  }
}
