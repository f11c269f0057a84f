// 'CAV1' through its encoder-info record: the sequence header as its one
// codec header, one packet per picture from the call that took it (the
// engine drains no AV1 encoder), packets that decode back to their inputs
// in order, the host's rate control and key-frame interval, refused inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "encoder_run.h"
#include "kelvo/encoder_request.h"
#include "kelvo/identifiers.h"
#include "media_decoder.h"
#include "plugin_library.h"
#include "screen_picture.h"
#include "support/log_capture.h"

namespace kelvo::test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kObuSequenceHeader = 1;

const EncoderInfo& CAV1() {
  static const PluginLibrary library("CAV1Encoder.dll");
  const EncoderInfo* info = library.Find(fourcc::kSoftwareAv1);
  if (info == nullptr) throw std::runtime_error("CAV1Encoder.dll offers no 'CAV1'");
  return *info;
}

EncoderParams Params(const SoftwareEncoderRequest& request = {}) {
  EncoderParams params = VideoParams(kWidth, kHeight, 30.0);
  std::memcpy(params.video.carried, &request, sizeof request);
  return params;
}

std::vector<uint8_t> Header(void* handle) {
  uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(CAV1().getHeader(handle, &data, &length), 0);
  return data && length > 0 ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>{};
}

int ObuType(uint8_t header) { return (header >> 3) & 0x0F; }

// libaom puts a sequence header in front of each key frame.
int KeyFrames(const std::vector<Packet>& packets) {
  int keys = 0;
  for (const Packet& p : packets) {
    // The temporal delimiter (2 bytes with its size) comes first.
    keys += p.bytes.size() > 2 && ObuType(p.bytes[2]) == kObuSequenceHeader;
  }
  return keys;
}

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

TEST(CAV1Encoder, EveryPictureComesOutAtOnceAndDecodesInOrder) {
  constexpr int kFrames = 10;
  EncoderHandle encoder(CAV1(), fourcc::kSoftwareAv1, Params());
  ASSERT_NE(encoder.get(), nullptr);
  const std::vector<uint8_t> header = Header(encoder.get());
  ASSERT_FALSE(header.empty());
  EXPECT_EQ(ObuType(header[0]), kObuSequenceHeader);

  ScreenPicture picture(kWidth, kHeight, /*stridePadding=*/32);
  std::vector<std::vector<uint8_t>> inputs;
  const std::vector<Packet> packets = EncodeEach(encoder, picture, kFrames, &inputs);
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(KeyFrames(packets), 1) << "the first packet alone is a key frame";
  EXPECT_EQ(KeyFrames({packets[0]}), 1);
  EXPECT_FALSE(encoder.Encode(nullptr)) << "nothing held back for a drain";

  MediaDecoder decoder = MediaDecoder::Av1(header);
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

TEST(CAV1Encoder, TheHostsRateControlRequestIsFollowed) {
  constexpr int kFrames = 31;
  auto encode = [](const SoftwareEncoderRequest& request) {
    EncoderHandle encoder(CAV1(), fourcc::kSoftwareAv1, Params(request));
    EXPECT_NE(encoder.get(), nullptr);
    ScreenPicture picture(kWidth, kHeight);
    return EncodeEach(encoder, picture, kFrames);
  };
  const std::vector<Packet> byDefault = encode({});
  const size_t fine = TotalBytes(encode({.rateControl = RateControl::kQuality, .quality = 5.0f}));
  const size_t coarse = TotalBytes(encode({.rateControl = RateControl::kQuality, .quality = 45.0f}));
  EXPECT_GT(fine, coarse * 2) << "quality 5 against 45";

  constexpr int32_t kKbps = 100;
  const double kbps =
      static_cast<double>(TotalBytes(encode({.rateControl = RateControl::kAverageRate, .bitRateKbps = kKbps}))) *
      8.0 * 30.0 / kFrames / 1000.0;
  EXPECT_GT(kbps, 0.5 * kKbps);
  EXPECT_LT(kbps, 1.5 * kKbps);

  EXPECT_EQ(KeyFrames(byDefault), 1);
  EXPECT_EQ(KeyFrames(encode({.keyframeMs = 500})), 3) << "every 15th of 31 frames";
}

TEST(CAV1Encoder, RefusesFramesThatDoNotMatchAndUnusableSizes) {
  EncoderHandle encoder(CAV1(), fourcc::kSoftwareAv1, Params());
  ASSERT_NE(encoder.get(), nullptr);
  ScreenPicture picture(kWidth, kHeight);
  LogCapture log;
  FrameRecord spoilt = picture.Draw(0);
  spoilt.planar.height += 2;
  EXPECT_FALSE(encoder.Encode(&spoilt));
  EXPECT_TRUE(log.Contains("[CAV1Encoder]EncodeSample Error!!! frame refused"));
  EXPECT_TRUE(encoder.Encode(&picture.Draw(1))) << "the next good frame";
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{641, 480}}) {
    LogCapture refusal;
    EncoderHandle refused(CAV1(), fourcc::kSoftwareAv1, VideoParams(width, height, 30.0));
    EXPECT_EQ(refused.get(), nullptr) << width << "x" << height;
    EXPECT_TRUE(refusal.Contains("[CAV1Encoder]CreateEncoder Error!!!")) << width << "x" << height;
  }
}

}  // namespace
}  // namespace kelvo::test
