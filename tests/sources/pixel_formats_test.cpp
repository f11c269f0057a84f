// The FOURCC table gives every capture FOURCC its scaler code and record
// kind, conversion frames have the layouts the conversion relies on, and
// host frames that declare more than their buffers hold are recognised.
#include "sources/pixel_formats.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host_frame.h"
#include "kelvo/identifiers.h"
#include "runtime/frame.h"
#include "sources/conversion_frames.h"
#include "sources/host_frame_check.h"

using namespace kelvo;
using namespace kelvo::sources;
using namespace kelvo::runtime;

// Each case asks both lookups about one FOURCC, and the match is case-sensitive: "YV12" gives code
// 0 while "yv12" gives -1. The last three cases have no entry, and they pin down the answer for an
// unknown FOURCC, which is code -1 together with kind 1, not kind 0.
TEST(PixelFormats, TableGivesCodeAndKindOfEveryFourcc) {
  const struct {
    uint32_t fourcc;
    int32_t code, kind;
  } cases[] = {
      {MakeFourcc("UYVY"), 17, 1}, {MakeFourcc("YUY2"), 1, 1},  {MakeFourcc("yuv2"), 17, 1},
      {MakeFourcc("YV12"), 0, 1},  {MakeFourcc("RGBA"), 27, 0}, {MakeFourcc("ARGB"), 30, 0},
      {MakeFourcc("ABGR"), 28, 0}, {MakeFourcc("RGB "), 3, 0},  {MakeFourcc("NV12"), 25, 0},
      {MakeFourcc("I420"), -1, 1}, {MakeFourcc("yv12"), -1, 1}, {MakeFourcc("H264"), -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.fourcc);
    EXPECT_EQ(PixelFormatOf(c.fourcc), c.code);
    EXPECT_EQ(FormatKindOf(c.fourcc), c.kind);
  }
  EXPECT_EQ(PixelFormatOf(0), -1);  // the end row is no entry
  // The first character lands in the lowest byte: 'R' is 0x52, 'G' 0x47, 'B' 0x42 and the space
  // 0x20, which read from the top byte down give 0x20424752. The space counts, so the name must be
  // padded to four characters.
  EXPECT_EQ(MakeFourcc("RGB "), 0x20424752u);
  // Counts rows up to the zero FOURCC that ends the table. Nine is also the number of cases above
  // with a code other than -1, so a row added to the table needs a case there and a new count
  // here.
  size_t rows = 0;
  while (kFourccTable[rows].fourcc != 0) ++rows;
  EXPECT_EQ(rows, 9u);
}

TEST(ConversionFrames, TargetFramesOfEachKind) {
  {
    // Both dimensions are odd so that the rounding of the chroma planes shows. 641 wide gives (641
    // + 1) / 2 = 321 and 481 high gives 241, so the third plane starts 321 * 241 bytes after the
    // second. Rounding down would give 320 and 240 and lose the last column and row.
    ConversionFramePtr frame = CreateTargetFrame(1, 0, 641, 481);
    ASSERT_TRUE(frame);
    const PlanarView& p = frame->planar;
    EXPECT_EQ(frame->mediaType, 2);
    EXPECT_EQ(frame->formatKind, 1);
    EXPECT_EQ(p.layoutCode, 0);
    EXPECT_EQ(p.strides[0], 641);
    EXPECT_EQ(p.strides[1], 321);
    EXPECT_EQ(p.strides[2], 321);
    EXPECT_EQ(p.planes[1] - p.planes[0], 641 * 481);  // order Y, U, V
    EXPECT_EQ(p.planes[2] - p.planes[1], 321 * 241);
    EXPECT_EQ(p.planes[3], nullptr);
    EXPECT_EQ(frame->presentationTime, 0);
    EXPECT_EQ(frame->decodeTime, 0);
  }
  {
    // The same kind with code 1 is a packed format: all samples share plane 0 and the second plane
    // pointer must stay null.
    ConversionFramePtr packed = CreateTargetFrame(1, 1, 64, 32);
    ASSERT_TRUE(packed);
    EXPECT_NE(packed->planar.planes[0], nullptr);
    EXPECT_EQ(packed->planar.planes[1], nullptr);
  }
  // The third bitmap asks for height -36 and must come out with 36 like the others, because the
  // maker drops the sign. The image size follows from the bits: 64 * 36 * 32 / 8 = 9216 bytes, or
  // 6912 at 24 bits.
  const struct { int32_t code, height, bits; } bitmaps[] = {{30, 36, 32}, {2, 36, 24}, {3, -36, 32}};
  for (const auto& b : bitmaps) {
    ConversionFramePtr frame = CreateTargetFrame(0, b.code, 64, b.height);
    ASSERT_TRUE(frame);
    const BitmapInfoHeader& h = frame->bitmap.header;
    EXPECT_EQ(frame->formatKind, 0);
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 64);
    EXPECT_EQ(h.height, 36);
    EXPECT_EQ(h.bitCount, b.bits);
    EXPECT_EQ(h.sizeImage, static_cast<uint32_t>(b.bits * 64 * 36 / 8));
    EXPECT_NE(frame->bitmap.pixels, nullptr);
  }
  // A zero width yields an empty pointer instead of a frame without pixels, so callers have to
  // test the result.
  EXPECT_FALSE(CreateTargetFrame(1, 0, 0, 10));
}

TEST(ConversionFrames, HostCopiesFollowTheHostLayout) {
  const test::HostPicture yv12 = test::MakePattern(0, 33, 20);
  const auto planar = test::MakeHostFrame(yv12);
  // The copy takes its strides from the host's record instead of working them out from the width.
  // Plane distances are therefore stride times rows: 20 rows for luma and 10 for chroma.
  const HostCopy copy = CreateHostCopy(planar->record, 0, 20);
  ASSERT_TRUE(copy.frame);
  const PlanarView& from = planar->record.planar;
  const PlanarView& to = copy.frame->planar;
  EXPECT_EQ(to.strides[0], from.strides[0]);
  EXPECT_EQ(to.strides[1], from.strides[1]);
  EXPECT_EQ(to.planes[1] - to.planes[0], from.strides[0] * 20);
  EXPECT_EQ(to.planes[2] - to.planes[1], from.strides[1] * 10);
  EXPECT_GE(copy.capacity, static_cast<size_t>(from.strides[0]) * 20 * 8);

  test::HostFrameOptions options;
  options.negativeHeight = true;
  const auto bitmap = test::MakeHostFrame(test::MakePattern(30, 16, 9), test::FrameForm::kBitmap, options);
  // The host's header carries a negative height and the call passes 0 as its last argument, yet
  // the copy has to report a height of 9.
  const HostCopy bitmapCopy = CreateHostCopy(bitmap->record, 30, 0);
  ASSERT_TRUE(bitmapCopy.frame);
  EXPECT_EQ(bitmapCopy.frame->bitmap.header.height, 9);
  // The picture itself takes 16 * 9 * 4 = 576 bytes, and 16 * 8 = 128 spare bytes follow, 704 in
  // all.
  EXPECT_EQ(bitmapCopy.capacity, 16u * 9 * 4 + 16 * 8);
}

// Three makers hand their frames to the same pointer type, so its one deleter has to release each
// of them correctly. The releases happen at the closing brace, after the checks.
TEST(ConversionFrames, DestroysFramesOfEveryMaker) {
  // Under the address sanitizer a wrong release of either storage shows.
  ConversionFramePtr made(CreateFrame(17, 9));
  ConversionFramePtr aligned(CreateAlignedFrame(17, 9));
  ConversionFramePtr target = CreateTargetFrame(0, 30, 17, 9);
  EXPECT_EQ(made->planar.layoutCode, kFrameLayoutCode);
  // A width of 17 is padded to a stride of 32 by the aligned maker.
  EXPECT_EQ(aligned->planar.strides[0], 32);
  EXPECT_EQ(target->formatKind, 0);
}

namespace {

// One row of the fault table. The damage functions are lambdas without captures, as only those
// convert to a plain function pointer.
struct FaultCase {
  const char* name;
  int32_t pixelFormat;
  bool bitmapOnly;
  void (*damage)(FrameRecord&);   // null: the frame is sound
  bool soundAfterDamage = false;  // a change the frame may carry
};

test::HostPicture PictureFor(int32_t format) { return test::MakePattern(format, 16, 8); }

}  // namespace

// A given size wins; otherwise the size is the padded row times the height without its sign. Three
// pixels at 24 bits take 9 bytes, padded to 12, so height -2 gives 24. Five pixels at 16 bits take
// 10 bytes, also padded to 12. The last case needs 2^30 * 4 * 8 = 2^35 bytes, which uint32_t
// cannot hold, so the answer is 0 and not a wrapped number.
TEST(HostFrameCheck, AnUncompressedBitmapWithoutImageSizeHoldsRowsPaddedToFourBytes) {
  const struct {
    int32_t width, height;
    uint16_t bitCount;
    uint32_t compression, sizeImage;
    uint32_t bytes;
  } cases[] = {
      {64, 36, 32, 0, 0, 64 * 36 * 4},
      {30, 10, 24, 0, 0, 92 * 10},  // 90-byte rows padded to 92
      {3, -2, 24, 0, 0, 12 * 2},    // a negative height counts by its size
      {5, 4, 16, 3, 0, 12 * 4},     // bit fields: uncompressed as well
      {30, 10, 24, 0, 1234, 1234},  // a given size is kept
      {30, 10, 24, MakeFourcc("MJPG"), 0, 0},
      {0, 10, 32, 0, 0, 0},
      {1 << 30, 1 << 3, 32, 0, 0, 0},  // larger than a 32-bit size
  };
  for (const auto& c : cases) {
    BitmapInfoHeader header{};
    header.width = c.width;
    header.height = c.height;
    header.bitCount = c.bitCount;
    header.compression = c.compression;
    header.sizeImage = c.sizeImage;
    EXPECT_EQ(BitmapImageSize(header), c.bytes) << c.width << "x" << c.height << " at " << c.bitCount;
  }
}

TEST(HostFrameCheck, FramesThatDeclareMoreThanTheyHoldAreRecognised) {
  const FaultCase cases[] = {
      {"sound bitmap", 30, false, nullptr},
      {"sound bitmap, resize path", 30, true, nullptr},
      {"sound planar YV12", 0, false, nullptr},
      {"sound planar NV12", 25, false, nullptr},
      {"sound planar YUY2", 1, false, nullptr},
      {"image size too small", 30, false, [](FrameRecord& f) { f.bitmap.header.sizeImage -= 1; }},
      {"image size 0 on an uncompressed bitmap", 30, false, [](FrameRecord& f) { f.bitmap.header.sizeImage = 0; },
       true},
      {"image size 0 on an uncompressed bitmap, resize path", 30, true,
       [](FrameRecord& f) { f.bitmap.header.sizeImage = 0; }, true},
      {"image size 0 on a bit-field bitmap", 30, false,
       [](FrameRecord& f) {
         f.bitmap.header.sizeImage = 0;
         f.bitmap.header.compression = 3;
       },
       true},
      {"image size 0 on a compressed bitmap", 30, false,
       [](FrameRecord& f) {
         // The size of a compressed picture cannot be worked out from its width and bits, so a
         // missing size is a fault here, unlike in the two uncompressed cases before it.
         f.bitmap.header.sizeImage = 0;
         f.bitmap.header.compression = MakeFourcc("MJPG");
       }},
      {"image size too small, resize path", 30, true, [](FrameRecord& f) { f.bitmap.header.sizeImage = 16 * 8 * 3; }},
      {"bits per pixel below the format's", 30, false, [](FrameRecord& f) { f.bitmap.header.bitCount = 24; }},
      {"no pixels", 30, false, [](FrameRecord& f) { f.bitmap.pixels = nullptr; }},
      {"zero width", 30, false, [](FrameRecord& f) { f.bitmap.header.width = 0; }},
      {"negative stride on a planar frame", 0, false,
       [](FrameRecord& f) { f.planar.strides[1] = -f.planar.strides[1]; }},
      {"negative luma stride", 1, false, [](FrameRecord& f) { f.planar.strides[0] = -f.planar.strides[0]; }},
      {"stride shorter than the row", 1, false, [](FrameRecord& f) { f.planar.strides[0] = 16; }},
      {"chroma plane missing", 25, false, [](FrameRecord& f) { f.planar.planes[1] = nullptr; }},
      {"planar frame on the resize path", 0, true, [](FrameRecord&) {}},
      {"unknown kind", 30, false, [](FrameRecord& f) { f.formatKind = 5; }},
  };
  // The planar frame on the resize path is a fault without any change to it. It carries an empty
  // function because a null one would mark the frame as sound.
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = test::MakeHostFrame(PictureFor(c.pixelFormat));
    // The damage goes to a copy of the record, while the frame stays alive for the whole pass and
    // keeps the buffers that the copied pointers refer to.
    FrameRecord record = frame->record;
    if (c.damage) c.damage(record);
    const bool sound = c.damage == nullptr || c.soundAfterDamage;
    // A null result means no fault was found, so the comparison with null has to equal the
    // expected soundness.
    EXPECT_EQ(HostFrameFault(record, c.pixelFormat, c.bitmapOnly) == nullptr, sound);
  }
}
