#include "encoder_run.h"

#include <cstring>
#include <memory>

#include "annex_b.h"
#include "kelvo/identifiers.h"

namespace kelvo::test {

EncoderHandle::EncoderHandle(const EncoderInfo& info, uint32_t fourcc, const EncoderParams& params) : info_(info) {
  // The block may be a temporary copy: give the encoder one that dies at once.
  auto copy = std::make_unique<EncoderParams>(params);
  handle_ = info_.createEncoder(fourcc, copy.get());
  std::memset(copy.get(), 0xCD, sizeof(EncoderParams));
}

EncoderHandle::~EncoderHandle() {
  if (handle_ != nullptr) info_.destroyEncoder(handle_);
}

std::optional<Packet> EncoderHandle::Encode(SampleRecord* input) {
  SampleRecord* output = nullptr;
  int64_t extra = -1;
  info_.encodeSample(handle_, input, &output, &extra);
  if (output == nullptr) return std::nullopt;
  Packet packet;
  packet.bytes.assign(output->data.payload, output->data.payload + output->data.length);
  packet.extra = extra;
  packet.presentationTime = output->presentationTime;
  packet.duration = output->duration;
  return packet;
}

std::vector<Packet> EncoderHandle::Drain(SampleRecord* drainInput, int limit) {
  std::vector<Packet> packets;
  for (int i = 0; i < limit; ++i) {
    std::optional<Packet> packet = Encode(drainInput);
    if (!packet) break;
    packets.push_back(std::move(*packet));
  }
  return packets;
}

EncoderParams VideoParams(int32_t width, int32_t height, double frameRate, int32_t bitRate, int32_t bitRateFlag) {
  EncoderParams params{};
  params.video.fourcc = fourcc::kSoftwareH264;
  params.video.width = width;
  params.video.height = height;
  params.video.frameRate = frameRate;
  params.video.bitRate = bitRate;
  params.video.bitRateFlag = bitRateFlag;
  return params;
}

EncoderParams AudioParams(int32_t sampleRate, int32_t channels) {
  EncoderParams params{};
  params.audio.fourcc = MakeFourcc("AAC ");
  params.audio.audioValue1 = sampleRate;
  params.audio.audioValue2 = channels;
  return params;
}

std::vector<uint8_t> HeaderPairBytes(const EncoderInfo& info, void* handle) {
  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  int32_t firstLength = 0;
  int32_t secondLength = 0;
  info.getHeaderPair(handle, &first, &firstLength, &second, &secondLength);
  std::vector<uint8_t> bytes;
  if (first == nullptr || second == nullptr || firstLength <= 0 || secondLength <= 0) return bytes;
  bytes.assign(first, first + firstLength);
  bytes.insert(bytes.end(), second, second + secondLength);
  return bytes;
}

std::vector<int> NalTypes(std::span<const uint8_t> packet) {
  std::vector<int> types;
  for (std::span<const uint8_t> unit : encoders::SplitAnnexB(packet)) types.push_back(encoders::NalType(unit));
  return types;
}

}  // namespace kelvo::test
