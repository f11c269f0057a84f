// AudioEncoder.dll's table: 'AAC ' gives a valid AudioSpecificConfig and
// packets that decode back to the input signal, with extra values that add
// up to the input samples and times that follow the input's; 'PCM ' has no
// EncodeSample; both refuse unusable formats.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "encoder_run.h"
#include "kelvo/identifiers.h"
#include "media_decoder.h"
#include "plugin_library.h"
#include "support/log_capture.h"

namespace kelvo::test {
namespace {

// The codec's four-character code, used both to look up the record in the library and to create
// the handle; the two have to agree.
constexpr uint32_t kAac = MakeFourcc("AAC ");
constexpr uint32_t kPcm = MakeFourcc("PCM ");
// An AAC LC frame carries 1024 samples per channel. Packet counts, times and the decoder delay
// below are all worked out from this.
constexpr int kFrameSamples = 1024;
// Times count units of 100 ns, so 5'000'000 is half a second.
constexpr double kUnitsPerSecond = 1e7;

// The library is loaded on the first call and shared by the tests of this file. It stays loaded
// until the program ends, so records found in it remain usable throughout.
const PluginLibrary& Audio() {
  static const PluginLibrary library("AudioEncoder.dll");
  return library;
}

struct AudioFormat {
  int32_t sampleRate;
  int32_t channels;
  int frequencyIndex;  // of the AudioSpecificConfig
};

// Host samples: s16 interleaved; channel c is a sine of 300 * (c + 1) Hz.
class SineSource {
 public:
  SineSource(const AudioFormat& format, int64_t startTime) : format_(format), startTime_(startTime) {}

  // Fills the next samples per channel: 480 stereo samples take 1920 bytes. The returned record
  // and its payload live in this object and are overwritten by the next call, so they must be used
  // up before it.
  SampleRecord& Next(int samples) {
    bytes_.resize(static_cast<size_t>(samples * format_.channels * 2));
    for (int i = 0; i < samples; ++i) {
      for (int c = 0; c < format_.channels; ++c) {
        // The amplitude of 16000 stays well inside 16 bits, so the cast cannot overflow.
        const auto v = static_cast<int16_t>(std::lround(16000.0 * Value(c, position_ + i)));
        const size_t at = static_cast<size_t>((i * format_.channels + c) * 2);
        // Low byte first, whatever the byte order of the machine.
        bytes_[at] = static_cast<uint8_t>(v & 0xFF);
        bytes_[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
      }
    }
    record_ = SampleRecord{};
    record_.data.payload = bytes_.data();
    record_.data.length = static_cast<int32_t>(bytes_.size());
    // The time belongs to the first sample of the piece, so it is taken before position_ moves on.
    record_.presentationTime = TimeOf(position_);
    record_.decodeTime = record_.presentationTime;
    position_ += samples;
    return record_;
  }

  // The unscaled sine, from -1 to 1. The decode test uses it again as its reference, so input and
  // expectation cannot drift apart.
  double Value(int channel, int64_t sample) const {
    return std::sin(2.0 * std::numbers::pi * 300.0 * (channel + 1) * static_cast<double>(sample) / format_.sampleRate);
  }
  // Worked out from the total sample count instead of adding up durations, so rounding errors do
  // not grow. A negative sample number is valid: -1024 at 48000 Hz gives startTime_ - 213333.
  int64_t TimeOf(int64_t sample) const {
    return startTime_ +
           static_cast<int64_t>(std::llround(static_cast<double>(sample) * kUnitsPerSecond / format_.sampleRate));
  }

 private:
  AudioFormat format_;
  int64_t startTime_;
  // Samples per channel handed out so far, not bytes.
  int64_t position_ = 0;
  std::vector<uint8_t> bytes_;
  SampleRecord record_{};
};

class AacFormats : public testing::TestWithParam<AudioFormat> {};

TEST_P(AacFormats, HeaderIsAnAudioSpecificConfigForLowComplexity) {
  const EncoderInfo* info = Audio().Find(kAac);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->getHeader, nullptr);
  EXPECT_EQ(info->getHeaderPair, nullptr) << "one blob: a kind-2 header";
  EncoderHandle encoder(*info, kAac, AudioParams(GetParam().sampleRate, GetParam().channels));
  ASSERT_NE(encoder.get(), nullptr);
  uint8_t* data = nullptr;
  int32_t length = 0;
  info->getHeader(encoder.get(), &data, &length);
  ASSERT_NE(data, nullptr);
  ASSERT_GE(length, 2);
  // The first 16 bits, high byte first: 5 for the object type, 4 for the frequency index, 4 for
  // the channels. 48000 Hz stereo gives 0x1190.
  const unsigned bits = (static_cast<unsigned>(data[0]) << 8) | data[1];
  EXPECT_EQ(bits >> 11, 2u) << "object type AAC LC";
  EXPECT_EQ((bits >> 7) & 0xFu, static_cast<unsigned>(GetParam().frequencyIndex));
  EXPECT_EQ((bits >> 3) & 0xFu, static_cast<unsigned>(GetParam().channels));
}

TEST_P(AacFormats, PacketsDecodeToTheInputWithExtraValuesAddingUpToIt) {
  const AudioFormat format = GetParam();
  const EncoderInfo* info = Audio().Find(kAac);
  ASSERT_NE(info, nullptr);
  EncoderHandle encoder(*info, kAac, AudioParams(format.sampleRate, format.channels));
  ASSERT_NE(encoder.get(), nullptr);
  constexpr int64_t kStart = 5'000'000;  // the first sample at 0.5 s
  SineSource source(format, kStart);
  // Pieces below and above one frame, so frames span inputs and inputs
  // fill several frames.
  const int pieces[] = {480, 1500, 3000, 7, 1024};
  int64_t inputSamples = 0;
  std::vector<Packet> packets;
  for (int round = 0; round < 6; ++round) {
    for (const int samples : pieces) {
      // A call yields at most one packet here, so an input of 3000 samples, nearly three frames,
      // can leave packets for later calls or the drain.
      if (auto p = encoder.Encode(&source.Next(samples))) packets.push_back(std::move(*p));
      inputSamples += samples;
    }
  }
  for (Packet& p : encoder.Drain(nullptr)) packets.push_back(std::move(p));

  // Rounded up, as the last frame may be partly filled. The pieces add up to 6011 and six rounds
  // to 36066 samples: 36 frames, so 37 packets.
  const int64_t frames = (inputSamples + kFrameSamples - 1) / kFrameSamples;
  ASSERT_EQ(static_cast<int64_t>(packets.size()), frames + 1) << "the input's frames and one of priming";
  int64_t extras = 0;
  for (const Packet& p : packets) extras += p.extra;
  EXPECT_EQ(extras, inputSamples);
  EXPECT_EQ(packets.front().extra, 0) << "the first packet is the encoder's priming";
  for (size_t k = 0; k < packets.size(); ++k) {
    // Packet 0 is the priming and lies one frame before the first input sample; packet 1 starts
    // exactly at kStart. One unit of tolerance allows for rounding.
    const int64_t expected = source.TimeOf(static_cast<int64_t>(k) * kFrameSamples - kFrameSamples);
    EXPECT_NEAR(packets[k].presentationTime, expected, 1) << k;
  }

  // The decoder is set up from the same handle's header, copied into a vector, so header and
  // packets are tested as a pair.
  MediaDecoder decoder = MediaDecoder::Aac([&] {
    uint8_t* data = nullptr;
    int32_t length = 0;
    info->getHeader(encoder.get(), &data, &length);
    return std::vector<uint8_t>(data, data + length);
  }());
  ASSERT_TRUE(decoder.opened());
  for (const Packet& p : packets) EXPECT_TRUE(decoder.Decode(p.bytes));
  // An empty input makes the decoder give out what it still holds; without it the sample count
  // below could fall short.
  decoder.Decode({});
  const DecodedAudio& audio = decoder.audio();
  EXPECT_EQ(audio.channels, format.channels);
  EXPECT_EQ(audio.sampleRate, format.sampleRate);
  ASSERT_EQ(audio.samplesPerChannel, static_cast<int64_t>(packets.size()) * kFrameSamples);
  // After the priming, the first channel is the input's first channel.
  double signal = 0.0;
  double noise = 0.0;
  // Two frames are left out at each end, where the tone starts and stops abruptly and the codec is
  // least exact.
  for (int64_t i = 2 * kFrameSamples; i < inputSamples - 2 * kFrameSamples; ++i) {
    // The decoder's samples are floats with full scale 1.0, hence the division by 32768.
    const double want = 16000.0 / 32768.0 * source.Value(0, i);
    // The decoded signal lags the input by the one priming frame.
    const double got = audio.firstChannel[static_cast<size_t>(i + kFrameSamples)];
    signal += want * want;
    noise += (got - want) * (got - want);
  }
  // 20 dB means noise below a hundredth of the signal's power. This also catches wrong timing: a
  // shift of three samples at 48000 Hz would alone bring it down to about 18.6 dB.
  EXPECT_GT(10.0 * std::log10(signal / noise), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, AacFormats,
                         testing::Values(AudioFormat{48000, 2, 3}, AudioFormat{44100, 1, 4}, AudioFormat{16000, 2, 8}),
                         [](const testing::TestParamInfo<AudioFormat>& p) {
                           // GoogleTest wants unique names of letters, digits and underscores;
                           // this gives names such as 48000Hz2.
                           return std::to_string(p.param.sampleRate) + "Hz" + std::to_string(p.param.channels);
                         });

TEST(AudioEncoder, PcmRecordHasNoEncodeSampleAndNoHeader) {
  const EncoderInfo* info = Audio().Find(kPcm);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->encodeSample, nullptr);
  EXPECT_EQ(info->getHeader, nullptr);
  EXPECT_EQ(info->getHeaderPair, nullptr);
  EncoderHandle encoder(*info, kPcm, AudioParams(48000, 2));
  EXPECT_NE(encoder.get(), nullptr) << "a handle, so that the filter's initialisation succeeds";
}

TEST(AudioEncoder, BothRefuseUnusableFormatsWithALogLine) {
  // 12345 Hz is not in AAC's frequency table, so only 'AAC ' refuses it; 'PCM ' needs no table.
  const struct {
    int32_t sampleRate;
    int32_t channels;
    bool pcmRefuses;
  } cases[] = {{0, 2, true}, {48000, 0, true}, {48000, 9, true}, {12345, 2, false}};
  for (const auto& c : cases) {
    for (const uint32_t code : {kAac, kPcm}) {
      const bool refused = code == kAac || c.pcmRefuses;
      // A fresh capture for each case, so a line logged by an earlier refusal cannot count for
      // this one.
      LogCapture log;
      EncoderHandle encoder(*Audio().Find(code), code, AudioParams(c.sampleRate, c.channels));
      EXPECT_EQ(encoder.get() == nullptr, refused) << c.sampleRate << " Hz " << c.channels << " channels";
      // Compared with refused, not just expected true: an accepted format must not log the error
      // either.
      EXPECT_EQ(log.Contains("[AudioEncoder]CreateEncoder Error!!!"), refused) << c.sampleRate << " " << c.channels;
    }
  }
}

}  // namespace
}  // namespace kelvo::test
