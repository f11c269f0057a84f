// 'C265' and 'CAV1' through their encoder-info records: the codec headers,
// one packet per picture from the call that took it (the engine drains
// neither), packets that decode back to their inputs in order, the host's
// rate control and key-frame interval, refused inputs; one table of the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "encoder_run.h"
#include "kelvo/encoder_request.h"
#include "kelvo/identifiers.h"
#include "media_decoder.h"
#include "plugin_library.h"
#include "screen_picture.h"
#include "support/log_capture.h"

// libx265 3.5 leaves a few of its encoder-open allocations (a parameter
// copy, loop-filter buffers) behind at x265_encoder_close; they are its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace kelvo::test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// HEVC nal_unit_type values.
constexpr int kVps = 32;
constexpr int kSps = 33;
constexpr int kPps = 34;
constexpr int kPrefixSei = 39;
constexpr int kIdrWithLeading = 19;
constexpr int kIdrPlain = 20;
// AV1 OBU type.
constexpr int kObuSequenceHeader = 1;

// Returns a reference, so it cannot report a missing record as null; the exception fails the
// calling test instead.
const EncoderInfo& Find(const PluginLibrary& library, uint32_t code) {
  const EncoderInfo* info = library.Find(code);
  if (info == nullptr) throw std::runtime_error("the plug-in offers no record for its code");
  return *info;
}

// The static keeps the table for the whole run and delays loading until a test first asks for it.
const EncoderInfo& C265() {
  static const PluginLibrary library("C265Encoder.dll");
  return Find(library, fourcc::kSoftwareHevc);
}

const EncoderInfo& CAV1() {
  static const PluginLibrary library("CAV1Encoder.dll");
  return Find(library, fourcc::kSoftwareAv1);
}

// HEVC keeps the unit type in bits 1..6 of the first header byte; the
// shared helper reads H.264's 5 bits, which are the type shifted by one.
std::vector<int> HevcTypes(std::span<const uint8_t> packet) {
  std::vector<int> types;
  // The bound leaves room for the header byte at i + 3. A four-byte start code is found too, at
  // its second zero. A header byte of 0x40 gives 0x40 >> 1 = 32, a VPS, and 0x42 gives 33, an SPS.
  for (size_t i = 0; i + 3 < packet.size(); ++i) {
    if (packet[i] == 0 && packet[i + 1] == 0 && packet[i + 2] == 1) types.push_back((packet[i + 3] >> 1) & 0x3F);
  }
  return types;
}

bool IsHevcKeyFrame(const Packet& p) {
  const std::vector<int> types = HevcTypes(p.bytes);
  // Both IDR types count, since an encoder may use either one for a key frame.
  return std::any_of(types.begin(), types.end(), [](int t) { return t == kIdrWithLeading || t == kIdrPlain; });
}

bool HasHevcParameterSets(const Packet& p) {
  const std::vector<int> types = HevcTypes(p.bytes);
  // The SPS stands for the whole group of parameter sets here.
  return std::count(types.begin(), types.end(), kSps) > 0;
}

// The type sits in bits 3 to 6 of the header byte: 0x0A gives 1, the sequence header, and 0x12
// gives 2, the temporal delimiter.
int ObuType(uint8_t header) { return (header >> 3) & 0x0F; }

// libaom puts a sequence header in front of each key frame; the temporal
// delimiter (2 bytes with its size) comes first.
bool IsAv1KeyFrame(const Packet& p) { return p.bytes.size() > 2 && ObuType(p.bytes[2]) == kObuSequenceHeader; }

std::vector<uint8_t> Av1Header(const EncoderInfo& info, void* handle) {
  uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(info.getHeader(handle, &data, &length), 0);
  // The bytes are copied into a vector; a null pointer or a length of 0 gives an empty one, which
  // the caller must check.
  return data && length > 0 ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>{};
}

// Two quality settings and how far apart their output sizes must be. The factor is stored doubled
// so that 1.5 can be written as the whole number 3.
struct QualityOrder {
  float larger;   // this quality factor makes more than factor times the bytes
  float smaller;  // of this one; below zero: the encoder's default
  size_t factorTimesTwo;
};

// What the shared tests need to know about one codec. The differences are held as function
// pointers, so the test bodies name neither codec.
struct Codec {
  const char* name;
  // A function rather than a record, so building kCodecs before main loads no plug-in.
  const EncoderInfo& (*info)();
  uint32_t code;
  int frames;  // for the round trip
  // The codec header bytes a decoder opens with.
  std::vector<uint8_t> (*header)(const EncoderInfo&, void*);
  MediaDecoder (*decoder)(std::span<const uint8_t>);
  bool (*isKeyFrame)(const Packet&);
  // Whether a picture's packet repeats the codec header (it must not); null
  // when the codec puts it in front of key frames by design.
  bool (*repeatsHeader)(const Packet&);
  std::vector<QualityOrder> qualities;
};

// Lets GoogleTest print the codec's name for a parameter instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Codec& codec) { return out << codec.name; }

const Codec kCodecs[] = {
    {.name = "C265",
     .info = &C265,
     .code = fourcc::kSoftwareHevc,
     .frames = 12,
     .header = &HeaderPairBytes,
     .decoder = &MediaDecoder::Hevc,
     .isKeyFrame = &IsHevcKeyFrame,
     .repeatsHeader = &HasHevcParameterSets,
     // crf 15 and 40 against the default 28
     .qualities = {{15.0f, -1.0f, 3}, {-1.0f, 40.0f, 3}}},
    {.name = "CAV1",
     .info = &CAV1,
     .code = fourcc::kSoftwareAv1,
     .frames = 10,
     .header = &Av1Header,
     .decoder = &MediaDecoder::Av1,
     .isKeyFrame = &IsAv1KeyFrame,
     .repeatsHeader = nullptr,
     .qualities = {{5.0f, 45.0f, 4}}},
};

EncoderParams Params(const SoftwareEncoderRequest& request = {}) {
  EncoderParams params = VideoParams(kWidth, kHeight, 30.0);
  // The request travels as raw bytes inside the parameter block, so it must be trivially copyable
  // and fit into carried. An omitted request sends the struct's default values.
  std::memcpy(params.video.carried, &request, sizeof request);
  return params;
}

// Every picture's packet, checked to come out of the call that took it.
std::vector<Packet> EncodeEach(EncoderHandle& encoder, ScreenPicture& picture, int count,
                               std::vector<std::vector<uint8_t>>* inputs = nullptr) {
  std::vector<Packet> packets;
  for (int i = 0; i < count; ++i) {
    auto packet = encoder.Encode(&picture.Draw(i));
    // Copied at once, because the next Draw() overwrites the same buffer.
    if (inputs) inputs->push_back(picture.Plane(0));
    // A held-back picture is recorded as a failure and the loop goes on; the returned list is then
    // shorter than count.
    EXPECT_TRUE(packet.has_value()) << "frame " << i << " held back";
    if (packet) packets.push_back(std::move(*packet));
  }
  return packets;
}

size_t TotalBytes(const std::vector<Packet>& packets) {
  size_t total = 0;
  for (const Packet& p : packets) total += p.bytes.size();
  return total;
}

int KeyFrames(const Codec& codec, const std::vector<Packet>& packets) {
  return static_cast<int>(std::count_if(packets.begin(), packets.end(), codec.isKeyFrame));
}

TEST(C265Encoder, HeaderPairHoldsTheParameterSetsAndTheSettingsMessage) {
  EncoderHandle encoder(C265(), fourcc::kSoftwareHevc, Params());
  ASSERT_NE(encoder.get(), nullptr);
  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  int32_t firstLength = 0;
  int32_t secondLength = 0;
  ASSERT_EQ(C265().getHeaderPair(encoder.get(), &first, &firstLength, &second, &secondLength), 0);
  // The pair is split by position: VPS and SPS in the first part, PPS and the SEI message in the
  // second. Comparing whole lists also catches an extra unit or a changed order.
  EXPECT_EQ(HevcTypes({first, static_cast<size_t>(firstLength)}), (std::vector<int>{kVps, kSps}));
  EXPECT_EQ(HevcTypes({second, static_cast<size_t>(secondLength)}), (std::vector<int>{kPps, kPrefixSei}));
  // x265 writes its settings as readable text into the SEI message, so the values in force can be
  // searched for there.
  const std::string message(second, second + secondLength);
  // The spaces on both sides matter: they keep "min-keyint=90" and "keyint=900" from matching.
  EXPECT_NE(message.find(" keyint=90 "), std::string::npos) << "3 s at 30 fps";
  EXPECT_NE(message.find(" bframes=0 "), std::string::npos);
}

TEST(CAV1Encoder, TheCodecHeaderIsTheSequenceHeader) {
  EncoderHandle encoder(CAV1(), fourcc::kSoftwareAv1, Params());
  ASSERT_NE(encoder.get(), nullptr);
  const std::vector<uint8_t> header = Av1Header(CAV1(), encoder.get());
  ASSERT_FALSE(header.empty());
  EXPECT_EQ(ObuType(header[0]), kObuSequenceHeader);
}

class SoftwareCodec : public testing::TestWithParam<Codec> {};

TEST_P(SoftwareCodec, EveryPictureComesOutAtOnceAndDecodesInOrder) {
  const Codec& codec = GetParam();
  EncoderHandle encoder(codec.info(), codec.code, Params());
  ASSERT_NE(encoder.get(), nullptr);
  // The padding sets luma rows 352 bytes apart for 320 pixels; an encoder that took the width for
  // the stride would produce skewed pictures and fail the PSNR check.
  ScreenPicture picture(kWidth, kHeight, /*stridePadding=*/32);
  std::vector<std::vector<uint8_t>> inputs;
  const std::vector<Packet> packets = EncodeEach(encoder, picture, codec.frames, &inputs);
  ASSERT_EQ(packets.size(), static_cast<size_t>(codec.frames));
  EXPECT_TRUE(codec.isKeyFrame(packets[0])) << "the first packet is a key frame";
  EXPECT_EQ(KeyFrames(codec, packets), 1) << "and the only one";
  if (codec.repeatsHeader != nullptr) {
    for (const Packet& p : packets) EXPECT_FALSE(codec.repeatsHeader(p)) << "parameter sets only in the header";
  }
  // A null picture is the drain request. It must give nothing, as each picture's packet has
  // already come out of its own call.
  EXPECT_FALSE(encoder.Encode(nullptr)) << "nothing held back for a drain";

  // The header vector is a temporary that lives until the end of this statement, which is enough
  // because the decoder copies it.
  MediaDecoder decoder = codec.decoder(codec.header(codec.info(), encoder.get()));
  ASSERT_TRUE(decoder.opened());
  for (const Packet& p : packets) EXPECT_TRUE(decoder.Decode(p.bytes));
  decoder.Decode({});
  const std::vector<Picture>& pictures = decoder.pictures();
  // Must stop the test on a mismatch, since the loop uses the same index for pictures and inputs.
  ASSERT_EQ(pictures.size(), static_cast<size_t>(codec.frames));
  for (size_t i = 0; i < pictures.size(); ++i) {
    ASSERT_EQ(pictures[i].width, kWidth);
    ASSERT_EQ(pictures[i].height, kHeight);
    const double own = Psnr(pictures[i].planes[0], inputs[i]);
    EXPECT_GT(own, 30.0) << "frame " << i;
    // Each picture must match its own input at least 6 dB better than the following one, which
    // exposes a shift or a swap that the 30 dB limit alone could miss. The last picture has no
    // successor to compare with.
    if (i + 1 < pictures.size()) {
      EXPECT_GT(own, Psnr(pictures[i].planes[0], inputs[i + 1]) + 6.0) << i;
    }
  }
}

TEST_P(SoftwareCodec, TheHostsRateControlRequestIsFollowed) {
  const Codec& codec = GetParam();
  // 31 frames put a third key frame at the very end when the interval is 15: frames 0, 15 and 30.
  constexpr int kFrames = 31;
  // Opens a new encoder for each request, so no rate-control state carries over between the runs
  // being compared.
  auto encode = [&codec](const SoftwareEncoderRequest& request) {
    EncoderHandle encoder(codec.info(), codec.code, Params(request));
    EXPECT_NE(encoder.get(), nullptr);
    ScreenPicture picture(kWidth, kHeight);
    return EncodeEach(encoder, picture, kFrames);
  };
  const std::vector<Packet> byDefault = encode({});
  // A negative quality stands for the default run, whose packets are already at hand.
  auto bytesAt = [&](float quality) {
    return quality < 0.0f ? TotalBytes(byDefault)
                          : TotalBytes(encode({.rateControl = RateControl::kQuality, .quality = quality}));
  };
  for (const QualityOrder& order : codec.qualities) {
    // Both sides are doubled to stay in whole numbers: a factor of 3 asks for more than 1.5 times
    // the bytes, a factor of 4 for more than twice.
    EXPECT_GT(bytesAt(order.larger) * 2, bytesAt(order.smaller) * order.factorTimesTwo)
        << "quality " << order.larger << " against " << order.smaller << " (below 0: the default)";
  }

  constexpr int32_t kKbps = 100;
  // Bytes become bits, then bits per second at 30 fps over 31 frames, then kilobits: 12917 bytes
  // come to about 100 kbps. The accepted range is 50 to 150, since so short a clip gives the rate
  // control little time to settle.
  const double kbps =
      static_cast<double>(TotalBytes(encode({.rateControl = RateControl::kAverageRate, .bitRateKbps = kKbps}))) * 8.0 *
      30.0 / kFrames / 1000.0;
  EXPECT_GT(kbps, 0.5 * kKbps);
  EXPECT_LT(kbps, 1.5 * kKbps);

  // The default interval is longer than this clip, so the extra key frames in the next check come
  // from the request: 500 ms at 30 fps is 15 frames.
  EXPECT_EQ(KeyFrames(codec, byDefault), 1);
  EXPECT_EQ(KeyFrames(codec, encode({.keyframeMs = 500})), 3) << "every 15th of 31 frames";
}

TEST_P(SoftwareCodec, RefusesFramesThatDoNotMatchAndUnusableSizes) {
  const Codec& codec = GetParam();
  // Builds the log prefix from the codec name, for example "[C265Encoder]".
  const std::string tag = std::string("[") + codec.name + "Encoder]";
  EncoderHandle encoder(codec.info(), codec.code, Params());
  ASSERT_NE(encoder.get(), nullptr);
  ScreenPicture picture(kWidth, kHeight);
  // Each case spoils one property of a good frame. The sizes grow by 2 and so stay even, which
  // leaves the mismatch with the encoder's size as the reason for refusal.
  const struct {
    const char* name;
    void (*spoil)(FrameRecord&);
  } frames[] = {
      {"wider", [](FrameRecord& f) { f.planar.width += 2; }},
      {"taller", [](FrameRecord& f) { f.planar.height += 2; }},
      {"bitmap", [](FrameRecord& f) { f.formatKind = kFormatKindBitmap; }},
      {"no U plane", [](FrameRecord& f) { f.planar.planes[1] = nullptr; }},
  };
  for (const auto& c : frames) {
    LogCapture log;
    // A copy of the record, so the damage does not reach the picture's own record, which the good
    // frame below uses; the copy still points at the same planes.
    FrameRecord spoilt = picture.Draw(0);
    c.spoil(spoilt);
    EXPECT_FALSE(encoder.Encode(&spoilt)) << c.name;
    EXPECT_TRUE(log.Contains(tag + "EncodeSample Error!!! frame refused")) << c.name;
    // A refused frame must leave the encoder usable, and the next good one must again yield its
    // packet in the same call.
    EXPECT_TRUE(encoder.Encode(&picture.Draw(1))) << "the next good frame after " << c.name;
  }
  // Covers an empty size, an odd width and a negative width that is even, so a test for oddness
  // alone would not refuse all three.
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{641, 480}, std::pair{-2, 240}}) {
    LogCapture log;
    EncoderHandle refused(codec.info(), codec.code, VideoParams(width, height, 30.0));
    EXPECT_EQ(refused.get(), nullptr) << width << "x" << height;
    EXPECT_TRUE(log.Contains(tag + "CreateEncoder Error!!!")) << width << "x" << height;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, SoftwareCodec, testing::ValuesIn(kCodecs),
                         [](const testing::TestParamInfo<Codec>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kelvo::test
