/*
 * Encodes interleaved 16-bit PCM to AAC through libavcodec. Create opens the codec; Encode then
 * gathers samples in frame_ until the codec's frame size is reached, sends the frame, and queues
 * the packets that come back in ready_. Each Encode call hands out at most one queued packet, so
 * input and output need not keep step. A null input ends the stream, and further null inputs fetch
 * the packets still queued.
 */
#include "aac_encoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <new>

#include "kelvo/identifiers.h"
#include "packet_record.h"
#include "qv_log.h"

namespace kelvo::encoders {
namespace {

constexpr const char* kEncoderName = "aac";
constexpr int64_t kBitsPerChannel = 64000;
constexpr int64_t kUnitsPerSecond = 10'000'000;  // 100-ns units
constexpr int kBytesPerSample = 2;

// A codec without a rate list is taken to accept any rate; otherwise the list ends with a 0.
bool SupportsRate(const AVCodec& codec, int rate) noexcept {
  if (codec.supported_samplerates == nullptr) return true;
  for (const int* r = codec.supported_samplerates; *r != 0; ++r) {
    if (*r == rate) return true;
  }
  return false;
}

// Builds the value from single bytes, low byte first, so neither alignment nor the host's byte
// order matters. The bytes 00 80 give 0x8000, which is -32768.
int16_t ReadSample(const uint8_t* bytes) noexcept {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

}  // namespace

std::unique_ptr<AacEncoder> AacEncoder::Create(const EncoderParams& params) noexcept {
  const AudioSettings settings = ReadAudioSettings(params.audio);
  if (!IsUsable(settings)) {
    QvLog_Write(KELVO_TEXT("[AudioEncoder]CreateEncoder Error!!! AAC with %d Hz, %d channels"), settings.sampleRate,
                settings.channels);
    return nullptr;
  }
  std::unique_ptr<AacEncoder> encoder(new (std::nothrow) AacEncoder(settings));
  if (!encoder) return nullptr;
  std::string why;
  // Open builds strings, which can throw, and Create is noexcept. An empty text from Open means
  // success.
  try {
    why = encoder->Open();
  } catch (...) {
    why = "out of memory";
  }
  if (!why.empty()) {
    QvLog_Write(KELVO_TEXT("[AudioEncoder]CreateEncoder Error!!! AAC with %d Hz, %d channels: %s"), settings.sampleRate,
                settings.channels, why.c_str());
    return nullptr;
  }
  return encoder;
}

AacEncoder::AacEncoder(const AudioSettings& settings) noexcept : settings_(settings) {}

AacEncoder::~AacEncoder() = default;

std::string AacEncoder::Open() {
  const AVCodec* codec = avcodec_find_encoder_by_name(kEncoderName);
  if (codec == nullptr) return "libavcodec has no AAC encoder";
  if (!SupportsRate(*codec, settings_.sampleRate)) return "sample rate not supported";
  context_.reset(avcodec_alloc_context3(codec));
  frame_.reset(av_frame_alloc());
  if (!context_ || !frame_) return "out of memory";
  AVCodecContext& c = *context_;
  c.sample_fmt = AV_SAMPLE_FMT_FLTP;
  c.sample_rate = settings_.sampleRate;
  av_channel_layout_default(&c.ch_layout, settings_.channels);
  c.bit_rate = kBitsPerChannel * settings_.channels;
  // One tick is one sample, so frame and packet times are plain sample counts.
  c.time_base = AVRational{1, settings_.sampleRate};
  // Makes the encoder put the AudioSpecificConfig in extradata, where GetHeader finds it, instead
  // of in the stream.
  c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(&c, codec, nullptr);
  if (opened < 0) return "cannot open: " + AvErrorText(opened);
  if (c.extradata == nullptr || c.extradata_size <= 0) return "no AudioSpecificConfig";
  // The frame can be set up only now, since the codec settles frame_size when it opens.
  // av_frame_get_buffer sizes the buffers from the format, sample count and channel layout set
  // here.
  frame_->format = c.sample_fmt;
  frame_->sample_rate = c.sample_rate;
  frame_->nb_samples = c.frame_size;
  if (av_channel_layout_copy(&frame_->ch_layout, &c.ch_layout) < 0 || av_frame_get_buffer(frame_.get(), 0) < 0) {
    return "out of memory";
  }
  // Starts before zero by the encoder's priming, so that ReceiveAll can tell priming from input
  // audio.
  position_ = -static_cast<int64_t>(c.initial_padding);
  return {};
}

void AacEncoder::Encode(const SampleRecord* input, SampleRecord** output, int64_t* extra) noexcept {
  *output = nullptr;
  if (extra != nullptr) *extra = 0;
  if (input == nullptr) {
    if (!flushed_) Flush();
  } else if (flushed_) {
    QvLog_Write(KELVO_TEXT("[AudioEncoder]EncodeSample Error!!! samples after the end of the stream"));
  } else if (input->data.payload != nullptr && input->data.length > 0) {
    Append(*input);
  }
  HandOut(output, extra);
}

void AacEncoder::Append(const SampleRecord& input) noexcept {
  const int channels = settings_.channels;
  // Counts samples per channel; bytes that do not fill a sample for every channel are left out.
  // For stereo, 10 bytes give 10 / 4 = 2.
  const int64_t count = input.data.length / (kBytesPerSample * channels);
  // A negative time means none was given, and the input then continues where the previous one
  // ended.
  const int64_t start = input.presentationTime >= 0 ? ToSampleTime(input.presentationTime) : nextInputStart_;
  const uint8_t* bytes = input.data.payload;
  for (int64_t i = 0; i < count; ++i) {
    // A frame may span several inputs and takes its time from its first sample. The encoder may
    // still hold a reference to the last buffer, so it must be made writable before new samples go
    // in.
    if (filled_ == 0) {
      if (av_frame_make_writable(frame_.get()) < 0) return;
      frameStart_ = start + i;
    }
    for (int ch = 0; ch < channels; ++ch, bytes += kBytesPerSample) {
      reinterpret_cast<float*>(frame_->data[ch])[filled_] = static_cast<float>(ReadSample(bytes)) / 32768.0f;
    }
    if (++filled_ == context_->frame_size) {
      SendFrame(filled_);
      filled_ = 0;
    }
  }
  nextInputStart_ = start + count;
}

bool AacEncoder::SendFrame(int samples) noexcept {
  frame_->nb_samples = samples;
  frame_->pts = frameStart_;
  int sent = avcodec_send_frame(context_.get(), frame_.get());
  // The encoder takes no more input until its finished packets are collected, so they are drained
  // and the same frame is sent once more.
  if (sent == AVERROR(EAGAIN)) {
    ReceiveAll();
    sent = avcodec_send_frame(context_.get(), frame_.get());
  }
  // A short last frame lowers the count; restoring it matters because av_frame_make_writable may
  // allocate a new buffer of that size.
  frame_->nb_samples = context_->frame_size;
  if (sent < 0) {
    QvLog_Write(KELVO_TEXT("[AudioEncoder]EncodeSample Error!!! AAC: %s"), AvErrorText(sent).c_str());
    return false;
  }
  ReceiveAll();
  return true;
}

void AacEncoder::Flush() noexcept {
  flushed_ = true;
  if (filled_ > 0) SendFrame(filled_);
  filled_ = 0;
  // A null frame tells the encoder that the input is over, so it releases the packets it was
  // holding back.
  avcodec_send_frame(context_.get(), nullptr);
  ReceiveAll();
}

void AacEncoder::ReceiveAll() noexcept {
  for (;;) {
    PacketPtr packet(av_packet_alloc());
    if (!packet || avcodec_receive_packet(context_.get(), packet.get()) < 0) return;
    // The share of input audio: the stream's first packets hold priming.
    const int64_t begin = position_;
    const int64_t end = begin + packet->duration;
    position_ = end;
    // Counts only the part of the packet after position 0. With a padding of 1024 and packets of
    // 1024, the first covers -1024 to 0 and carries 0, the second carries 1024. A packet from -512
    // to 512 would carry 512.
    const int64_t carried = end > 0 ? end - (begin > 0 ? begin : 0) : 0;
    try {
      ready_.push_back(ReadyPacket{std::move(packet), carried});
    } catch (...) {
      return;
    }
  }
}

// The record handed out is the member packet_, so a later packet overwrites it; the caller must be
// done with it before calling Encode again.
void AacEncoder::HandOut(SampleRecord** output, int64_t* extra) noexcept {
  current_.reset();
  if (ready_.empty()) return;
  current_ = std::move(ready_.front().packet);
  const int64_t carried = ready_.front().inputSamples;
  ready_.pop_front();
  SetPacket(packet_, kStreamTypeAudio, current_->data, current_->size);
  packet_.presentationTime = To100ns(current_->pts);
  packet_.decodeTime = packet_.presentationTime;
  packet_.duration = static_cast<int32_t>(To100ns(current_->duration));
  if (extra != nullptr) *extra = carried;
  *output = &packet_;
}

// Gives out pointers into the codec context without copying, so they must not outlive the encoder.
void AacEncoder::GetHeader(uint8_t** data, int32_t* length) noexcept {
  *data = context_->extradata;
  *length = context_->extradata_size;
}

int64_t AacEncoder::ToSampleTime(int64_t time100ns) const noexcept {
  return av_rescale(time100ns, settings_.sampleRate, kUnitsPerSecond);
}

// av_rescale rounds to the nearest unit and avoids overflow in between. At 48000 Hz, 1024 samples
// become 213333 units.
int64_t AacEncoder::To100ns(int64_t samples) const noexcept {
  return av_rescale(samples, kUnitsPerSecond, settings_.sampleRate);
}

}  // namespace kelvo::encoders
