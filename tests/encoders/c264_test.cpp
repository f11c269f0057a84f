// 'C264' through its encoder-info record: SPS/PPS headers, packets that
// decode back to the input pictures in input order with the first an IDR,
// both drain inputs, how many frames it holds, the bit rate, refused inputs and sizes, and handles
// that do not share state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "annex_b.h"
#include "encoder_run.h"
#include "kelvo/encoder_request.h"
#include "kelvo/identifiers.h"
#include "media_decoder.h"
#include "plugin_library.h"
#include "screen_picture.h"
#include "support/log_capture.h"

namespace kelvo::test {
namespace {

using encoders::kNalIdrSlice;
using encoders::kNalPps;
using encoders::kNalSps;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The duration that marks a frame as the request to drain; its picture must not be encoded.
constexpr int kDrainDuration = -101;

// Throws when the record is missing, so callers can use the reference without a check. The static
// library keeps the record alive between tests.
const EncoderInfo& C264() {
  static const PluginLibrary library("C264Encoder.dll");
  const EncoderInfo* info = library.Find(fourcc::kSoftwareH264);
  if (info == nullptr) throw std::runtime_error("C264Encoder.dll offers no 'C264'");
  return *info;
}

// The packets decoded with the encoder's own header pair.
std::vector<Picture> DecodeWithHeaderPair(const EncoderHandle& encoder, const std::vector<Packet>& packets) {
  // The header is read from the handle itself, so the encoder must still exist when its packets
  // are decoded.
  MediaDecoder decoder = MediaDecoder::H264(HeaderPairBytes(C264(), encoder.get()));
  EXPECT_TRUE(decoder.opened());
  for (const Packet& p : packets) EXPECT_TRUE(decoder.Decode(p.bytes));
  // The empty input flushes the decoder; pictures it still holds would otherwise be missing from
  // the count.
  decoder.Decode({});
  return decoder.pictures();
}

// Encodes frames 0 .. count-1 of the picture, then drains with drainInput.
std::vector<Packet> EncodeSequence(EncoderHandle& encoder, ScreenPicture& picture, int count,
                                   SampleRecord* drainInput) {
  std::vector<Packet> packets;
  for (int i = 0; i < count; ++i) {
    // No packet comes back while the encoder is still holding frames; Drain below collects those,
    // after the ones already returned, so the order is kept.
    if (auto packet = encoder.Encode(&picture.Draw(i))) packets.push_back(std::move(*packet));
  }
  for (Packet& packet : encoder.Drain(drainInput)) packets.push_back(std::move(packet));
  return packets;
}

size_t TotalBytes(const std::vector<Packet>& packets) {
  size_t total = 0;
  for (const Packet& p : packets) total += p.bytes.size();
  return total;
}

TEST(C264Encoder, RecordHasTheVideoFunctionsAndAPairHeader) {
  const EncoderInfo& info = C264();
  EXPECT_NE(info.createEncoder, nullptr);
  EXPECT_NE(info.encodeSample, nullptr);
  EXPECT_NE(info.destroyEncoder, nullptr);
  EXPECT_NE(info.getHeaderPair, nullptr);
}

TEST(C264Encoder, HeaderPairIsOneSpsAndOnePpsWithStartCodes) {
  EncoderHandle encoder(C264(), fourcc::kSoftwareH264, VideoParams(kWidth, kHeight, 30.0));
  ASSERT_NE(encoder.get(), nullptr);
  uint8_t* sps = nullptr;
  uint8_t* pps = nullptr;
  int32_t spsLength = 0;
  int32_t ppsLength = 0;
  C264().getHeaderPair(encoder.get(), &sps, &spsLength, &pps, &ppsLength);
  ASSERT_NE(sps, nullptr);
  ASSERT_NE(pps, nullptr);
  // Comparing the whole list proves there is exactly one NAL unit, not merely that an SPS is among
  // them.
  EXPECT_EQ(NalTypes({sps, static_cast<size_t>(spsLength)}), std::vector<int>{kNalSps});
  EXPECT_EQ(NalTypes({pps, static_cast<size_t>(ppsLength)}), std::vector<int>{kNalPps});
  // The four-byte start code is required here; the three-byte form would fail.
  EXPECT_EQ(std::memcmp(sps, "\0\0\0\1", 4), 0);
}

struct DrainCase {
  const char* name;
  bool nullInput;  // else the video filter's frame with duration -101
  int frames;      // fewer than the encoder holds: all come out of the drain
};

class C264Drain : public testing::TestWithParam<DrainCase> {};

TEST_P(C264Drain, PacketsDecodeToTheInputPicturesInInputOrder) {
  const int kFrames = GetParam().frames;
  EncoderHandle encoder(C264(), fourcc::kSoftwareH264, VideoParams(kWidth, kHeight, 30.0));
  ASSERT_NE(encoder.get(), nullptr);
  // The padding makes rows longer than the picture is wide, so an encoder that steps by width
  // instead of stride would produce a skewed picture and fail the PSNR check.
  ScreenPicture picture(kWidth, kHeight, /*stridePadding=*/32);
  std::vector<std::vector<uint8_t>> inputs;
  for (int i = 0; i < kFrames; ++i) {
    picture.Draw(i);
    // A copy of the luma plane, since the next Draw replaces the picture. EncodeSequence draws the
    // same numbers again later, so the comparison needs Draw(i) to give the same picture each
    // time.
    inputs.push_back(picture.Plane(0));
  }

  // The drain frame shows a picture never given as input.
  ScreenPicture drainPicture(kWidth, kHeight);
  FrameRecord& drainFrame = drainPicture.Draw(1000);
  drainFrame.duration = kDrainDuration;
  const std::vector<Packet> packets =
      EncodeSequence(encoder, picture, kFrames, GetParam().nullInput ? nullptr : &drainFrame);

  // Had the drain frame been encoded as a picture, there would be one packet more.
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames)) << "one packet per input, none for the drain input";
  const std::vector<int> firstTypes = NalTypes(packets[0].bytes);
  // Decoding can only start at an IDR picture, so the first packet has to hold one.
  EXPECT_NE(std::find(firstTypes.begin(), firstTypes.end(), kNalIdrSlice), firstTypes.end());
  for (const Packet& p : packets) {
    const std::vector<int> types = NalTypes(p.bytes);
    EXPECT_EQ(std::count(types.begin(), types.end(), kNalSps), 0) << "parameter sets only in the header";
  }
  // Draining again with the same kind of input must yield nothing, so a caller may repeat it until
  // it gets no packet.
  EXPECT_FALSE(encoder.Encode(GetParam().nullInput ? nullptr : &drainFrame)) << "nothing left after the drain";

  const std::vector<Picture> pictures = DecodeWithHeaderPair(encoder, packets);
  ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    const Picture& out = pictures[static_cast<size_t>(i)];
    ASSERT_EQ(out.width, kWidth);
    ASSERT_EQ(out.height, kHeight);
    // Only luma is compared, with the copy of the input taken above.
    const double own = Psnr(out.planes[0], inputs[static_cast<size_t>(i)]);
    EXPECT_GT(own, 32.0) << "frame " << i;
    // In order: the picture is its own input's, not a neighbour's.
    if (i + 1 < kFrames) {
      // 6 dB is about a quarter of the squared error. A sequence shifted by one picture would
      // match the neighbour better and fail here, even if it passed the 32 dB limit. The last
      // frame has no next neighbour.
      EXPECT_GT(own, Psnr(out.planes[0], inputs[static_cast<size_t>(i + 1)]) + 6.0) << i;
    }
    if (i > 0) {
      EXPECT_GT(own, Psnr(out.planes[0], inputs[static_cast<size_t>(i - 1)]) + 6.0) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, C264Drain,
                         testing::Values(DrainCase{"NullInput", true, 24}, DrainCase{"DurationMinus101", false, 24},
                                         DrainCase{"TwoPictures", true, 2}),
                         [](const testing::TestParamInfo<DrainCase>& p) { return std::string(p.param.name); });

// A killed recording loses what the encoder holds, and a recording's first
// frames wait for it: at any rate, at most a fifth of a second of frames is
// held back, whatever the processor count.
TEST(C264Encoder, HoldsAtMostAFifthOfASecondOfFrames) {
  // In frames this allows 2 at 10 fps, 6 at 30, 12 at 60 and 24 at 120.
  constexpr double kMaxHeldSeconds = 0.2;
  for (const double rate : {10.0, 30.0, 60.0, 120.0}) {
    EncoderHandle encoder(C264(), fourcc::kSoftwareH264, VideoParams(640, 360, rate));
    ASSERT_NE(encoder.get(), nullptr) << rate;
    ScreenPicture picture(640, 360);
    int held = 0;
    int mostHeld = 0;
    // One second of input at each rate, five times the longest delay allowed.
    for (int i = 0; i < static_cast<int>(rate); ++i) {
      ++held;
      // The new frame is counted as held first and taken off again only if the call returns a
      // packet, so held is always inputs minus packets.
      if (encoder.Encode(&picture.Draw(i))) --held;
      mostHeld = std::max(mostHeld, held);
    }
    EXPECT_LE(mostHeld / rate, kMaxHeldSeconds) << rate << " fps: " << mostHeld << " frames held";
    // The drain must give back exactly the frames still held: fewer would be lost pictures, more
    // would be packets without an input.
    EXPECT_EQ(static_cast<size_t>(held), encoder.Drain(nullptr).size()) << rate << " fps";
  }
}

TEST(C264Encoder, BitRateIsHonouredRoughlyWhenItsFlagIsSet) {
  constexpr int kFrames = 90;
  constexpr double kRate = 30.0;
  // Both rates lie below what this content can use up at best quality.
  for (const int32_t bitRate : {100'000, 250'000}) {
    // The last two arguments are the bit rate and the flag that puts it into effect.
    EncoderHandle encoder(C264(), fourcc::kSoftwareH264, VideoParams(kWidth, kHeight, kRate, bitRate, 1));
    ASSERT_NE(encoder.get(), nullptr);
    ScreenPicture picture(kWidth, kHeight);
    const std::vector<Packet> packets = EncodeSequence(encoder, picture, kFrames, nullptr);
    ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));
    // Bytes to bits, divided by the 3 seconds that 90 frames last. At 100'000 bit/s the target is
    // 37500 bytes, and the limits allow 22500 to 52500.
    const double bitsPerSecond = static_cast<double>(TotalBytes(packets)) * 8.0 * kRate / kFrames;
    EXPECT_GT(bitsPerSecond, 0.6 * bitRate) << bitRate;
    EXPECT_LT(bitsPerSecond, 1.4 * bitRate) << bitRate;
  }
}

TEST(C264Encoder, BitRateWithoutItsFlagLeavesQualityRateControl) {
  constexpr int kFrames = 20;
  // Each call uses a new encoder and a new picture, so the parameters are the only difference
  // between the runs.
  auto encodeWith = [](const EncoderParams& params) {
    EncoderHandle encoder(C264(), fourcc::kSoftwareH264, params);
    ScreenPicture picture(kWidth, kHeight);
    return EncodeSequence(encoder, picture, kFrames, nullptr);
  };
  const std::vector<Packet> quality = encodeWith(VideoParams(kWidth, kHeight, 30.0));
  const std::vector<Packet> unflagged = encodeWith(VideoParams(kWidth, kHeight, 30.0, 50'000, 0));
  const std::vector<Packet> flagged = encodeWith(VideoParams(kWidth, kHeight, 30.0, 50'000, 1));
  ASSERT_EQ(quality.size(), unflagged.size());
  // Equal bytes, not just equal sizes: an ignored bit rate must have no influence at all. This
  // relies on the encoder giving the same output for the same input.
  for (size_t i = 0; i < quality.size(); ++i) EXPECT_EQ(quality[i].bytes, unflagged[i].bytes) << i;
  // Shows that the same 50'000 does change the stream once flagged, so the equality above is not
  // met merely by a rate without effect.
  EXPECT_LT(TotalBytes(flagged), TotalBytes(quality) / 2) << "50 kbit/s is far below the quality default";
}

// Copies the request byte for byte to the start of the carried block, as the host passes it. The
// struct's layout is therefore part of the interface: moving a field changes what the encoder
// reads.
EncoderParams RequestParams(const SoftwareEncoderRequest& request) {
  EncoderParams params = VideoParams(kWidth, kHeight, 30.0);
  std::memcpy(params.video.carried, &request, sizeof request);
  return params;
}

// Counts packets, not slices, so an IDR picture split into several slices counts once.
int IdrCount(const std::vector<Packet>& packets) {
  int idr = 0;
  for (const Packet& p : packets) {
    const std::vector<int> types = NalTypes(p.bytes);
    idr += std::count(types.begin(), types.end(), kNalIdrSlice) > 0 ? 1 : 0;
  }
  return idr;
}

// The host's rate control at head offset 44 on: quality, an average rate
// with its cap, and the key-frame interval.
TEST(C264Encoder, TheHostsRateControlRequestIsFollowed) {
  // 61 frames, numbers 0 to 60, so that the last one begins a new interval. Every 30 frames gives
  // IDRs at 0, 30 and 60, which is 3; every 15 gives 5.
  constexpr int kFrames = 61;
  auto encode = [](const SoftwareEncoderRequest& request) {
    EncoderHandle encoder(C264(), fourcc::kSoftwareH264, RequestParams(request));
    // EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
    // lambda that returns packets.
    EXPECT_NE(encoder.get(), nullptr);
    ScreenPicture picture(kWidth, kHeight);
    std::vector<Packet> packets = EncodeSequence(encoder, picture, kFrames, nullptr);
    EXPECT_EQ(packets.size(), static_cast<size_t>(kFrames));
    return packets;
  };
  // A request with only its default values is the baseline for the sizes and the key-frame count
  // below.
  const std::vector<Packet> byDefault = encode({});
  const std::vector<Packet> fine = encode({.rateControl = RateControl::kQuality, .quality = 10.0f});
  const std::vector<Packet> coarse = encode({.rateControl = RateControl::kQuality, .quality = 40.0f});
  // A lower crf means finer quality and more bytes. The factors of 3/2 and 2/3 leave room for the
  // content while still telling the three settings apart.
  EXPECT_GT(TotalBytes(fine), TotalBytes(byDefault) * 3 / 2) << "crf 10 against the default 23";
  EXPECT_LT(TotalBytes(coarse), TotalBytes(byDefault) * 2 / 3) << "crf 40 against the default 23";

  // 61 frames at 30 fps last about 2.03 s, so 120 kbit/s comes to some 30500 bytes; 72 to 168
  // kbit/s pass.
  constexpr int32_t kKbps = 120;
  const double kbps =
      static_cast<double>(TotalBytes(encode({.rateControl = RateControl::kAverageRate, .bitRateKbps = kKbps}))) * 8.0 *
      30.0 / kFrames / 1000.0;
  EXPECT_GT(kbps, 0.6 * kKbps);
  EXPECT_LT(kbps, 1.4 * kKbps);

  // 30 fps: one IDR in the default 3 s, one a second with 1000 ms, every
  // 15th frame with 500 ms.
  EXPECT_EQ(IdrCount(byDefault), 1);
  EXPECT_EQ(IdrCount(encode({.keyframeMs = 1000})), 3);
  EXPECT_EQ(IdrCount(encode({.keyframeMs = 500})), 5);
  // Taken literally, 99 ms would be about every third frame and some twenty IDRs, so a count of 1
  // shows clearly that the value was not used.
  EXPECT_EQ(IdrCount(encode({.keyframeMs = 99})), 1) << "below the least interval: the default";
}

TEST(C264Encoder, TheFirstPacketAloneSaysHowTheStreamWasEncoded) {
  EncoderHandle encoder(C264(), fourcc::kSoftwareH264,
                        RequestParams({.rateControl = RateControl::kQuality, .quality = 30.0f, .keyframeMs = 2000}));
  ASSERT_NE(encoder.get(), nullptr);
  ScreenPicture picture(kWidth, kHeight);
  const std::vector<Packet> packets = EncodeSequence(encoder, picture, 3, nullptr);
  ASSERT_EQ(packets.size(), 3u);
  // The packet's bytes as a string of the same length; zero bytes do not cut it short, so find
  // searches the whole packet.
  auto text = [](const Packet& p) { return std::string(p.bytes.begin(), p.bytes.end()); };
  const std::string first = text(packets[0]);
  EXPECT_NE(first.find("crf=30.0"), std::string::npos);
  // 2000 ms at 30 fps are 60 frames. The spaces on both sides keep min-keyint and longer numbers
  // such as 600 from matching.
  EXPECT_NE(first.find(" keyint=60 "), std::string::npos);
  // libx264 writes its settings as readable text after "options:". Repeating that in later packets
  // would only cost bytes.
  EXPECT_EQ(text(packets[1]).find("options:"), std::string::npos);
  // The extra text must not disturb decoding: three packets still give three pictures.
  EXPECT_EQ(DecodeWithHeaderPair(encoder, packets).size(), 3u);
}

// The entropy_coding_mode_flag of the PPS in a header: the third bit after
// the NAL header when both parameter-set ids are 0.
bool UsesCabac(const std::vector<uint8_t>& header) {
  // The bound keeps header[i + 4], the first byte of the PPS content, inside the vector; an empty
  // header simply skips the loop.
  for (size_t i = 0; i + 4 < header.size(); ++i) {
    // The three-byte start code is also the tail of the four-byte one, so both forms are found.
    const bool startCode = header[i] == 0 && header[i + 1] == 0 && header[i + 2] == 1;
    // Type 8 is the PPS. An id of 0 is coded as the single bit 1, so two ids take the top two bits
    // and the flag is 0x20: a first byte of 0xE0 means CABAC, 0xC0 does not.
    if (startCode && (header[i + 3] & 0x1F) == 8) return (header[i + 4] & 0x20) != 0;
  }
  ADD_FAILURE() << "no PPS in the header";
  return false;
}

TEST(C264Encoder, TheHostsSpeedRequestPicksTheLibx264Preset) {
  // Only ultrafast gives up CABAC; unknown values keep the default.
  const struct {
    int32_t speed;
    bool cabac;
  } cases[] = {{0, true}, {1, false}, {2, true}, {3, true}, {6, true}, {42, true}, {-1, true}};
  for (const auto& c : cases) {
    EncoderParams params = VideoParams(kWidth, kHeight, 30.0);
    // Only the first four bytes of the carried block are written, the place where the encoder
    // reads the speed; the rest stays as VideoParams left it.
    std::memcpy(params.video.carried, &c.speed, sizeof c.speed);
    EncoderHandle encoder(C264(), fourcc::kSoftwareH264, params);
    ASSERT_NE(encoder.get(), nullptr) << c.speed;
    // The PPS shows the preset's effect right after creation, so no frame has to be encoded.
    EXPECT_EQ(UsesCabac(HeaderPairBytes(C264(), encoder.get())), c.cabac) << "speed " << c.speed;
  }
}

// One way to make a good frame unusable. A plain function pointer is enough because the lambdas
// capture nothing.
struct RefusedFrame {
  const char* name;
  void (*spoil)(FrameRecord&);
};

TEST(C264Encoder, RefusesFramesThatDoNotMatchAndGoesOnWithTheNext) {
  const RefusedFrame cases[] = {
      {"wider", [](FrameRecord& f) { f.planar.width += 2; }},
      {"taller", [](FrameRecord& f) { f.planar.height += 2; }},
      {"bitmap", [](FrameRecord& f) { f.formatKind = kFormatKindBitmap; }},
      {"no V plane", [](FrameRecord& f) { f.planar.planes[2] = nullptr; }},
      {"short stride", [](FrameRecord& f) { f.planar.strides[0] = kWidth - 2; }},
  };
  EncoderHandle encoder(C264(), fourcc::kSoftwareH264, VideoParams(kWidth, kHeight, 30.0));
  ASSERT_NE(encoder.get(), nullptr);
  ScreenPicture picture(kWidth, kHeight);
  int packets = 0;
  for (const RefusedFrame& c : cases) {
    // A new capture for each case, so each refusal has to log its own line.
    LogCapture log;
    // A copy of the record, so spoiling it leaves the picture's own record intact for the good
    // frame that follows.
    FrameRecord spoilt = picture.Draw(0);
    c.spoil(spoilt);
    EXPECT_FALSE(encoder.Encode(&spoilt)) << c.name;
    EXPECT_TRUE(log.Contains("[C264Encoder]EncodeSample Error!!! frame refused")) << c.name;
    // A good frame after each refusal shows that the encoder still works and has not taken on the
    // spoilt frame's size or format.
    if (encoder.Encode(&picture.Draw(1))) ++packets;
  }
  packets += static_cast<int>(encoder.Drain(nullptr).size());
  // Five cases, so five packets. A refused frame that took a place in the encoder would make it
  // more.
  EXPECT_EQ(packets, static_cast<int>(std::size(cases))) << "only the good frames were encoded";
}

// libx264 itself refuses sides above 16384; under the leak checker a
// refused open must leave nothing of libx264's behind.
TEST(C264Encoder, CreationFailsForUnusableSizesWithALogLine) {
  // One negative side, odd sides, a single zero side, and 16386, which is even and so can only
  // fail for being too large. Both sides zero is a different case and is accepted, as the next
  // test shows.
  const struct {
    int32_t width;
    int32_t height;
  } sizes[] = {{-1, 720}, {641, 480}, {640, 481}, {0, 480}, {16386, 16}, {16, 16386}};
  for (const auto& s : sizes) {
    LogCapture log;
    EncoderHandle encoder(C264(), fourcc::kSoftwareH264, VideoParams(s.width, s.height, 30.0));
    EXPECT_EQ(encoder.get(), nullptr) << s.width << "x" << s.height;
    EXPECT_TRUE(log.Contains("[C264Encoder]CreateEncoder Error!!!")) << s.width << "x" << s.height;
  }
}

TEST(C264Encoder, ABlockOfNoSizeTakesTheSizeOfTheFirstFrame) {
  LogCapture log;
  // 0x0 creates a handle, but the real encoder is opened only by the first frame.
  EncoderHandle encoder(C264(), fourcc::kSoftwareH264, VideoParams(0, 0, 30.0));
  ASSERT_NE(encoder.get(), nullptr);
  EXPECT_TRUE(log.Contains("[C264Encoder]CreateEncoder size 0x0: the picture size comes from the first frame"));
  // This handle exists but has no header yet, so callers cannot take a handle as proof that
  // parameter sets are available.
  EXPECT_TRUE(HeaderPairBytes(C264(), encoder.get()).empty()) << "no parameter sets before a size is known";
  EXPECT_FALSE(encoder.Encode(nullptr)) << "nothing to drain before the first frame";

  constexpr int kFrames = 6;
  ScreenPicture picture(kWidth, kHeight);
  std::vector<std::vector<uint8_t>> inputs;
  std::vector<Packet> packets;
  for (int i = 0; i < kFrames; ++i) {
    // The first call both opens the encoder and encodes its frame, so that frame must not be lost:
    // six inputs have to give six packets.
    if (auto packet = encoder.Encode(&picture.Draw(i))) packets.push_back(std::move(*packet));
    inputs.push_back(picture.Plane(0));
  }
  for (Packet& p : encoder.Drain(nullptr)) packets.push_back(std::move(p));
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));
  EXPECT_TRUE(log.Contains("[C264Encoder]EncodeSample opens the encoder at the first frame's size 320x240"));

  // The header pair exists now that a size is known; the same call was empty before the first
  // frame.
  const std::vector<Picture> pictures = DecodeWithHeaderPair(encoder, packets);
  ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    const Picture& out = pictures[static_cast<size_t>(i)];
    EXPECT_EQ(out.width, kWidth);
    EXPECT_EQ(out.height, kHeight);
    EXPECT_GT(Psnr(out.planes[0], inputs[static_cast<size_t>(i)]), 32.0) << i;
  }

  // Frames of another size are refused as for any fixed size.
  LogCapture later;
  // Half the size, 160x120, has even sides, so it can only be refused because it differs from the
  // size taken from the first frame.
  ScreenPicture other(kWidth / 2, kHeight / 2);
  EXPECT_FALSE(encoder.Encode(&other.Draw(0)));
  EXPECT_TRUE(later.Contains("[C264Encoder]EncodeSample Error!!! frame refused"));
}

TEST(C264Encoder, ABlockOfNoSizeRefusesAFirstFrameOfUnusableSizeOnce) {
  EncoderHandle encoder(C264(), fourcc::kSoftwareH264, VideoParams(0, 0, 30.0));
  ASSERT_NE(encoder.get(), nullptr);
  // 321 is odd, so the encoder cannot be opened with this frame's size.
  ScreenPicture odd(kWidth + 1, kHeight);
  LogCapture log;
  EXPECT_FALSE(encoder.Encode(&odd.Draw(0)));
  // The second frame is refused like the first but must not log the creation error again;
  // otherwise a recording would add that line for every frame.
  EXPECT_FALSE(encoder.Encode(&odd.Draw(1)));
  EXPECT_EQ(log.Count("[C264Encoder]CreateEncoder Error!!! unusable size 321x240"), 1) << "said once";
  // After the failed opening the handle still has no parameter sets to offer.
  EXPECT_TRUE(HeaderPairBytes(C264(), encoder.get()).empty());
}

TEST(C264Encoder, HandlesKeepNoSharedState) {
  constexpr int kFrames = 12;
  // The reference run: its encoder goes out of scope before the two interleaved ones are created.
  auto alone = [] {
    EncoderHandle encoder(C264(), fourcc::kSoftwareH264, VideoParams(kWidth, kHeight, 30.0));
    ScreenPicture picture(kWidth, kHeight);
    return EncodeSequence(encoder, picture, kFrames, nullptr);
  }();
  EncoderHandle first(C264(), fourcc::kSoftwareH264, VideoParams(kWidth, kHeight, 30.0));
  // Different in both size and frame rate, so any setting or buffer shared between handles would
  // show in the first one's output.
  EncoderHandle other(C264(), fourcc::kSoftwareH264, VideoParams(kWidth * 2, kHeight * 2, 60.0));
  ScreenPicture picture(kWidth, kHeight);
  ScreenPicture big(kWidth * 2, kHeight * 2);
  std::vector<Packet> interleaved;
  for (int i = 0; i < kFrames; ++i) {
    // Drawn in reverse, pictures 12 down to 1, so the two encoders work on different content. Its
    // packets do not matter here and are dropped.
    other.Encode(&big.Draw(kFrames - i));
    if (auto packet = first.Encode(&picture.Draw(i))) interleaved.push_back(std::move(*packet));
  }
  // Only the first encoder is drained; the other may still hold frames when it goes out of scope.
  for (Packet& p : first.Drain(nullptr)) interleaved.push_back(std::move(p));
  ASSERT_EQ(interleaved.size(), alone.size());
  // Byte for byte the same as the run alone. As in the bit-rate test, this needs an encoder that
  // gives the same output for the same input.
  for (size_t i = 0; i < alone.size(); ++i) EXPECT_EQ(interleaved[i].bytes, alone[i].bytes) << i;
}

}  // namespace
}  // namespace kelvo::test
