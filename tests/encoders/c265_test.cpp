// 'C265' through its encoder-info record: parameter sets in the header
// pair, one packet per picture from the call that took it (the engine
// drains no HEVC encoder), packets that decode back to their inputs in
// order, the host's rate control and key-frame interval, refused inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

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

const EncoderInfo& C265() {
  static const PluginLibrary library("C265Encoder.dll");
  const EncoderInfo* info = library.Find(fourcc::kSoftwareHevc);
  if (info == nullptr) throw std::runtime_error("C265Encoder.dll offers no 'C265'");
  return *info;
}

// HEVC keeps the unit type in bits 1..6 of the first header byte; the
// shared helper reads H.264's 5 bits, which are the type shifted by one.
std::vector<int> HevcTypes(std::span<const uint8_t> packet) {
  std::vector<int> types;
  for (size_t i = 0; i + 3 < packet.size(); ++i) {
    if (packet[i] == 0 && packet[i + 1] == 0 && packet[i + 2] == 1) types.push_back((packet[i + 3] >> 1) & 0x3F);
  }
  return types;
}

EncoderParams Params(const SoftwareEncoderRequest& request = {}) {
  EncoderParams params = VideoParams(kWidth, kHeight, 30.0);
  std::memcpy(params.video.carried, &request, sizeof request);
  return params;
}

// Every picture's packet, checked to come out of the call that took it.
std::vector<Packet> EncodeEach(EncoderHandle& encoder, ScreenPicture& picture, int count,
                               std::vector<std::vector<uint8_t>>* inputs = nullptr) {
  std::vector<Packet> packets;
  for (int i = 0; i < count; ++i) {
    auto packet = encoder.Encode(&picture.Draw(i));
    if (inputs) inputs->push_back(picture.Plane(0));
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

int IdrCount(const std::vector<Packet>& packets) {
  int idr = 0;
  for (const Packet& p : packets) {
    const std::vector<int> types = HevcTypes(p.bytes);
    idr += std::any_of(types.begin(), types.end(), [](int t) { return t == kIdrWithLeading || t == kIdrPlain; });
  }
  return idr;
}

TEST(C265Encoder, HeaderPairHoldsTheParameterSetsAndTheSettingsMessage) {
  EncoderHandle encoder(C265(), fourcc::kSoftwareHevc, Params());
  ASSERT_NE(encoder.get(), nullptr);
  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  int32_t firstLength = 0;
  int32_t secondLength = 0;
  ASSERT_EQ(C265().getHeaderPair(encoder.get(), &first, &firstLength, &second, &secondLength), 0);
  EXPECT_EQ(HevcTypes({first, static_cast<size_t>(firstLength)}), (std::vector<int>{kVps, kSps}));
  EXPECT_EQ(HevcTypes({second, static_cast<size_t>(secondLength)}), (std::vector<int>{kPps, kPrefixSei}));
  const std::string message(second, second + secondLength);
  EXPECT_NE(message.find(" keyint=90 "), std::string::npos) << "3 s at 30 fps";
  EXPECT_NE(message.find(" bframes=0 "), std::string::npos);
}

TEST(C265Encoder, EveryPictureComesOutAtOnceAndDecodesInOrder) {
  constexpr int kFrames = 12;
  EncoderHandle encoder(C265(), fourcc::kSoftwareHevc, Params());
  ASSERT_NE(encoder.get(), nullptr);
  ScreenPicture picture(kWidth, kHeight, /*stridePadding=*/32);
  std::vector<std::vector<uint8_t>> inputs;
  const std::vector<Packet> packets = EncodeEach(encoder, picture, kFrames, &inputs);
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(IdrCount({packets[0]}), 1) << "the first packet is an IDR";
  for (const Packet& p : packets) {
    const std::vector<int> types = HevcTypes(p.bytes);
    EXPECT_EQ(std::count(types.begin(), types.end(), kSps), 0) << "parameter sets only in the header";
  }
  EXPECT_FALSE(encoder.Encode(nullptr)) << "nothing held back for a drain";

  MediaDecoder decoder = MediaDecoder::Hevc(HeaderPairBytes(C265(), encoder.get()));
  ASSERT_TRUE(decoder.opened());
  for (const Packet& p : packets) EXPECT_TRUE(decoder.Decode(p.bytes));
  decoder.Decode({});
  const std::vector<Picture>& pictures = decoder.pictures();
  ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
  for (size_t i = 0; i < pictures.size(); ++i) {
    ASSERT_EQ(pictures[i].width, kWidth);
    ASSERT_EQ(pictures[i].height, kHeight);
    const double own = Psnr(pictures[i].planes[0], inputs[i]);
    EXPECT_GT(own, 30.0) << "frame " << i;
    if (i + 1 < pictures.size()) {
      EXPECT_GT(own, Psnr(pictures[i].planes[0], inputs[i + 1]) + 6.0) << i;
    }
  }
}

TEST(C265Encoder, TheHostsRateControlRequestIsFollowed) {
  constexpr int kFrames = 31;
  auto encode = [](const SoftwareEncoderRequest& request) {
    EncoderHandle encoder(C265(), fourcc::kSoftwareHevc, Params(request));
    EXPECT_NE(encoder.get(), nullptr);
    ScreenPicture picture(kWidth, kHeight);
    return EncodeEach(encoder, picture, kFrames);
  };
  const std::vector<Packet> byDefault = encode({});
  EXPECT_GT(TotalBytes(encode({.rateControl = RateControl::kQuality, .quality = 15.0f})),
            TotalBytes(byDefault) * 3 / 2)
      << "crf 15 against the default 28";
  EXPECT_LT(TotalBytes(encode({.rateControl = RateControl::kQuality, .quality = 40.0f})),
            TotalBytes(byDefault) * 2 / 3)
      << "crf 40 against the default 28";

  constexpr int32_t kKbps = 100;
  const double kbps =
      static_cast<double>(TotalBytes(encode({.rateControl = RateControl::kAverageRate, .bitRateKbps = kKbps}))) *
      8.0 * 30.0 / kFrames / 1000.0;
  EXPECT_GT(kbps, 0.5 * kKbps);
  EXPECT_LT(kbps, 1.5 * kKbps);

  EXPECT_EQ(IdrCount(byDefault), 1);
  EXPECT_EQ(IdrCount(encode({.keyframeMs = 500})), 3) << "every 15th of 31 frames";
}

TEST(C265Encoder, RefusesFramesThatDoNotMatchAndUnusableSizes) {
  EncoderHandle encoder(C265(), fourcc::kSoftwareHevc, Params());
  ASSERT_NE(encoder.get(), nullptr);
  ScreenPicture picture(kWidth, kHeight);
  const struct {
    const char* name;
    void (*spoil)(FrameRecord&);
  } frames[] = {
      {"wider", [](FrameRecord& f) { f.planar.width += 2; }},
      {"bitmap", [](FrameRecord& f) { f.formatKind = kFormatKindBitmap; }},
      {"no U plane", [](FrameRecord& f) { f.planar.planes[1] = nullptr; }},
  };
  for (const auto& c : frames) {
    LogCapture log;
    FrameRecord spoilt = picture.Draw(0);
    c.spoil(spoilt);
    EXPECT_FALSE(encoder.Encode(&spoilt)) << c.name;
    EXPECT_TRUE(log.Contains("[C265Encoder]EncodeSample Error!!! frame refused")) << c.name;
    EXPECT_TRUE(encoder.Encode(&picture.Draw(1))) << "the next good frame after " << c.name;
  }
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{641, 480}, std::pair{-2, 240}}) {
    LogCapture log;
    EncoderHandle refused(C265(), fourcc::kSoftwareHevc, VideoParams(width, height, 30.0));
    EXPECT_EQ(refused.get(), nullptr) << width << "x" << height;
    EXPECT_TRUE(log.Contains("[C265Encoder]CreateEncoder Error!!!")) << width << "x" << height;
  }
}

}  // namespace
}  // namespace kelvo::test
