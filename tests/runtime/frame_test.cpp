// Frames have the binding layout (strides, plane order Y V U alpha in one
// block, opaque black) and CopyFrame copies exactly the destination's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/frame.h"

using namespace kelvo;
using namespace kelvo::runtime;

namespace {

// Writes whole strides, padding included, so that padding copied by mistake shows up in the
// destination. The plane term makes equal offsets differ between planes: with seed 3, plane 0
// starts with 3 and plane 1 with 40. Absent planes are skipped.
void Fill(FrameRecord* frame, uint8_t seed) {
  const PlanarView& p = frame->planar;
  // Indexed like the planes: luma, two chroma planes, alpha. Chroma height is halved and rounded
  // up, so 481 rows give 241.
  const int32_t rows[] = {p.height, (p.height + 1) / 2, (p.height + 1) / 2, p.height};
  for (int plane = 0; plane < 4; ++plane) {
    if (!p.planes[plane]) continue;
    for (int32_t i = 0; i < rows[plane] * p.strides[plane]; ++i) {
      p.planes[plane][i] = static_cast<uint8_t>(seed + plane * 37 + i * 7);
    }
  }
}

bool AllBytes(const uint8_t* data, size_t size, uint8_t value) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != value) return false;
  }
  return true;
}

}  // namespace

TEST(Frame, LayoutOfMadeFrames) {
  const struct {
    bool aligned;
    int32_t width, height;
    int32_t lumaStride, chromaStride;
  } cases[] = {
      {false, 641, 481, 641, 321},
      {true, 641, 481, 656, 328},
      {true, 640, 480, 640, 320},
      {false, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    FramePtr frame(c.aligned ? CreateAlignedFrame(c.width, c.height) : CreateFrame(c.width, c.height));
    ASSERT_TRUE(frame);
    const PlanarView& p = frame->planar;
    EXPECT_EQ(frame->mediaType, 2);
    EXPECT_EQ(frame->formatKind, 1);
    EXPECT_EQ(p.layoutCode, 2);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.strides[0], c.lumaStride);
    EXPECT_EQ(p.strides[1], c.chromaStride);
    EXPECT_EQ(p.strides[2], c.chromaStride);
    EXPECT_EQ(p.strides[3], c.lumaStride);
    EXPECT_EQ(frame->presentationTime, -1);
    EXPECT_EQ(frame->decodeTime, -1);
    EXPECT_EQ(frame->duration, 0);
    // Sizes count strides, not visible widths. For the plain 641x481 frame luma is 641 * 481 =
    // 308321 bytes and chroma 321 * 241 = 77361, so the block size is 2 * 308321 + 2 * 77361 + 512
    // = 771876.
    const size_t luma = static_cast<size_t>(c.lumaStride) * c.height;
    const size_t chroma = static_cast<size_t>(c.chromaStride) * ((c.height + 1) / 2);
    // These three checks prove the planes adjoin without gaps. The fill check below relies on
    // that: it reads V and U as one run of twice the chroma size.
    EXPECT_EQ(p.planes[2], p.planes[0] + luma) << "V follows Y";
    EXPECT_EQ(p.planes[1], p.planes[2] + chroma) << "U follows V";
    EXPECT_EQ(p.planes[3], p.planes[1] + chroma) << "alpha follows U";
    EXPECT_EQ(FrameBlockSize(c.lumaStride, c.height), 2 * luma + 2 * chroma + 512);
    // The run covers the stride padding as well, so the unused columns of an aligned frame must
    // also hold black.
    EXPECT_TRUE(AllBytes(p.planes[0], luma, 16));
    EXPECT_TRUE(AllBytes(p.planes[2], 2 * chroma, 128));
    EXPECT_TRUE(AllBytes(p.planes[3], luma, 255));
    std::vector<uint8_t> reserved(sizeof p.reserved, 0);
    EXPECT_EQ(std::memcmp(p.reserved, reserved.data(), reserved.size()), 0);
  }
  EXPECT_EQ(FrameBlockSize(641, 481), 641u * 481 * 2 + 2u * 321 * 241 + 512);
}

// Zero and negative sizes in either dimension give a null pointer, which callers must test for;
// destroying null is allowed.
TEST(Frame, NonPositiveSizesMakeNoFrame) {
  EXPECT_EQ(CreateFrame(0, 10), nullptr);
  EXPECT_EQ(CreateFrame(10, -1), nullptr);
  EXPECT_EQ(CreateAlignedFrame(-16, 10), nullptr);
  DestroyFrame(nullptr);
}

TEST(Frame, CopyFromAlignedFrameCopiesTheDestinationRowsOnly) {
  FramePtr src(CreateAlignedFrame(641, 481));
  // The strides differ (641 against 656), so the copy has to go row by row. One block copy would
  // already put row 1 wrong by 15 bytes.
  FramePtr dst(CreateFrame(641, 481));
  Fill(src.get(), 3);
  CopyFrame(dst.get(), src.get(), 0);
  const PlanarView& s = src->planar;
  const PlanarView& d = dst->planar;
  for (int32_t row = 0; row < 481; ++row) {
    ASSERT_EQ(std::memcmp(d.planes[0] + row * 641, s.planes[0] + row * 656, 641), 0) << row;
    ASSERT_EQ(std::memcmp(d.planes[3] + row * 641, s.planes[3] + row * 656, 641), 0) << row;
  }
  for (int32_t row = 0; row < 241; ++row) {
    // Chroma needs its own width and strides: row 1 starts at byte 321 in the destination but at
    // 328 in the source.
    ASSERT_EQ(std::memcmp(d.planes[1] + row * 321, s.planes[1] + row * 328, 321), 0) << row;
    ASSERT_EQ(std::memcmp(d.planes[2] + row * 321, s.planes[2] + row * 328, 321), 0) << row;
  }
  EXPECT_EQ(d.strides[0], 641) << "the destination's layout is untouched";
}

TEST(Frame, CopyTimesDecidesWhetherTheTimeFieldsCome) {
  for (int32_t copyTimes : {0, 1}) {
    FramePtr src(CreateFrame(16, 8));
    FramePtr dst(CreateFrame(16, 8));
    src->presentationTime = 1234;
    // A time of -1 is copied like any other value: it replaces the 78 in the destination instead
    // of being skipped as unset.
    src->decodeTime = -1;
    src->duration = 333;
    dst->presentationTime = 77;
    dst->decodeTime = 78;
    dst->duration = 79;
    Fill(src.get(), 9);
    CopyFrame(dst.get(), src.get(), copyTimes);
    EXPECT_EQ(dst->presentationTime, copyTimes ? 1234 : 77);
    EXPECT_EQ(dst->decodeTime, copyTimes ? -1 : 78);
    EXPECT_EQ(dst->duration, copyTimes ? 333 : 79);
    // Checked for both flag values, since the flag governs the time fields only and the pixels
    // come across either way.
    EXPECT_EQ(std::memcmp(dst->planar.planes[0], src->planar.planes[0], 16 * 8), 0);
  }
}

TEST(Frame, AFrameWithoutAlphaLeavesTheOtherAlphaAlone) {
  FramePtr src(CreateFrame(8, 4));
  FramePtr dst(CreateFrame(8, 4));
  Fill(src.get(), 1);
  // Kept so that the plane can be put back once the copy without alpha has been checked.
  uint8_t* const srcAlpha = src->planar.planes[3];
  src->planar.planes[3] = nullptr;
  CopyFrame(dst.get(), src.get(), 0);
  // The destination was never filled, so its alpha still holds the opaque 255 from creation. A
  // copy that cleared it for lack of a source plane would fail here.
  EXPECT_TRUE(AllBytes(dst->planar.planes[3], 8 * 4, 255));
  EXPECT_EQ(std::memcmp(dst->planar.planes[0], src->planar.planes[0], 8 * 4), 0);
  src->planar.planes[3] = srcAlpha;
  CopyFrame(dst.get(), nullptr, 1);  // ignored
  CopyFrame(nullptr, src.get(), 1);  // ignored
}
