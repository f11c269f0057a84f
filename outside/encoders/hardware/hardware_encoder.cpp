/*
 * Opens the first libavcodec encoder that works for a hardware code and runs pictures through it.
 * Each picture is copied into a staging frame, uploaded to a device surface where the candidate
 * needs one, and sent; whatever packets come back queue in ready_, from which each Encode call
 * hands out at most one. SPS and PPS are gathered from the codec's extradata at opening or,
 * failing that, from the packets handed out. A null input starts the drain once, after which
 * further null inputs only empty the queue.
 */
#include "hardware_encoder.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <new>
#include <span>

#include "annex_b.h"
#include "copy_into_frame.h"
#include "fourcc_text.h"
#include "hardware_settings.h"
#include "kelvo/identifiers.h"
#include "packet_record.h"
#include "planar_input.h"
#include "qv_log.h"

namespace kelvo::encoders {

// A candidate counts as opened only when Open returns an empty text. A failed one is destroyed
// with everything it had acquired before the next is tried, so each attempt starts from a fresh
// object.
std::unique_ptr<HardwareEncoder> HardwareEncoder::Create(uint32_t fourcc, const EncoderParams& params) noexcept {
  const auto code = FourccText(fourcc);
  const std::span<const HardwareCandidate> candidates = CandidatesFor(fourcc);
  const VideoSettings settings = ReadVideoSettings(params.video, /*bitRateNeedsFlag=*/false);
  if (candidates.empty() || !UsableSize(settings.width, settings.height)) {
    QvLog_Write(KELVO_TEXT("[HardwareEncoder]CreateEncoder Error!!! %s at %dx%d is not served here"), code.data(),
                settings.width, settings.height);
    return nullptr;
  }
  for (const HardwareCandidate& candidate : candidates) {
    std::unique_ptr<HardwareEncoder> encoder(new (std::nothrow) HardwareEncoder(settings, candidate));
    if (!encoder) return nullptr;
    std::string why;
    try {
      why = encoder->Open();
    } catch (...) {
      why = "out of memory";
    }
    if (why.empty()) {
      QvLog_Write(KELVO_TEXT("[HardwareEncoder]CreateEncoder %s: %s opened for %dx%d"), code.data(),
                  candidate.encoderName, settings.width, settings.height);
      return encoder;
    }
    QvLog_Write(KELVO_TEXT("[HardwareEncoder]CreateEncoder %s: %s unavailable: %s"), code.data(), candidate.encoderName,
                why.c_str());
  }
  QvLog_Write(KELVO_TEXT("[HardwareEncoder]CreateEncoder Error!!! no hardware device for %s on this machine"),
              code.data());
  return nullptr;
}

HardwareEncoder::HardwareEncoder(const VideoSettings& settings, const HardwareCandidate& candidate) noexcept
    : settings_(settings), candidate_(candidate) {}

HardwareEncoder::~HardwareEncoder() = default;

std::string HardwareEncoder::Open() {
  const AVCodec* codec = avcodec_find_encoder_by_name(candidate_.encoderName);
  if (codec == nullptr) return "not part of this libavcodec";
  context_.reset(avcodec_alloc_context3(codec));
  staging_.reset(av_frame_alloc());
  if (!context_ || !staging_) return "out of memory";
  AVCodecContext& c = *context_;
  // Comes before AttachDevice, which replaces the pix_fmt set here with the device's surface
  // format.
  ApplyHardwareSettings(settings_, candidate_, c);
  if (candidate_.deviceType != AV_HWDEVICE_TYPE_NONE) {
    // The device frames have to be on the context before avcodec_open2, which reads them while it
    // sets the encoder up.
    std::string why = AttachDevice();
    if (!why.empty()) return why;
  }
  const int opened = avcodec_open2(&c, codec, nullptr);
  if (opened < 0) return "cannot open: " + AvErrorText(opened);
  // av_frame_get_buffer sizes its allocation from format, width and height, so all three are set
  // first.
  staging_->format = candidate_.inputFormat;
  staging_->width = settings_.width;
  staging_->height = settings_.height;
  if (av_frame_get_buffer(staging_.get(), 0) < 0) return "out of memory";
  // With global headers asked for, extradata is filled during avcodec_open2 and cannot be read
  // earlier.
  TakeParameterSets(c.extradata, c.extradata_size);
  return {};
}

// Creates the device, then a pool of surfaces on it, and hands the pool to the codec context. The
// pool must be described before av_hwframe_ctx_init, which fixes its parameters.
std::string HardwareEncoder::AttachDevice() {
  AVBufferRef* device = nullptr;
  const int created = av_hwdevice_ctx_create(&device, candidate_.deviceType, nullptr, nullptr, 0);
  if (created < 0)
    return "no " + std::string(av_hwdevice_get_type_name(candidate_.deviceType)) + " device: " + AvErrorText(created);
  device_.reset(device);
  BufferPtr frames(av_hwframe_ctx_alloc(device_.get()));
  if (!frames) return "out of memory";
  auto* pool = reinterpret_cast<AVHWFramesContext*>(frames->data);
  DescribeDevicePool(settings_, candidate_, *pool);
  const int ready = av_hwframe_ctx_init(frames.get());
  if (ready < 0) return "no device frames: " + AvErrorText(ready);
  context_->pix_fmt = pool->format;
  // The context takes over this reference and drops it when it is freed, hence release() and not
  // get().
  context_->hw_frames_ctx = frames.release();
  return {};
}

// Keeps the first SPS and the first PPS seen and ignores later ones, so it can be called again
// until both are there.
void HardwareEncoder::TakeParameterSets(const uint8_t* data, int size) noexcept {
  if (data == nullptr || size <= 0) return;
  try {
    for (std::span<const uint8_t> unit : SplitAnnexB({data, static_cast<size_t>(size)})) {
      const int type = NalType(unit);
      if (type == kNalSps && sps_.empty()) sps_.assign(unit.begin(), unit.end());
      if (type == kNalPps && pps_.empty()) pps_.assign(unit.begin(), unit.end());
    }
  } catch (...) {
    // Drops both, so that a pair is never left half filled and a later packet can supply it again.
    sps_.clear();
    pps_.clear();
  }
}

// A picture that is refused or cannot be sent is dropped, yet the call still hands out a packet if
// one is queued.
void HardwareEncoder::Encode(const SampleRecord* input, SampleRecord** output) noexcept {
  *output = nullptr;
  if (input == nullptr) {
    if (!flushed_) {
      flushed_ = true;
      // A null frame puts libavcodec into draining, after which it takes no more pictures;
      // flushed_ makes sure this happens once.
      avcodec_send_frame(context_.get(), nullptr);
      ReceiveAll();
    }
  } else if (flushed_) {
    QvLog_Write(KELVO_TEXT("[HardwareEncoder]EncodeSample Error!!! frame after the end of the stream"));
  } else {
    if (AcceptPlanarInput(*input, settings_.width, settings_.height, "HardwareEncoder") && Send(*input)) ReceiveAll();
  }
  HandOut(output);
}

bool HardwareEncoder::Send(const FrameRecord& frame) noexcept {
  // The encoder may still hold a reference to the staging buffer from an earlier send; making it
  // writable gives this picture its own buffer instead of overwriting one in use.
  if (av_frame_make_writable(staging_.get()) < 0 || !CopyIntoFrame(frame, *staging_)) return false;
  // Counts pictures, in units of the context's time base, which is one frame long.
  staging_->pts = nextPts_++;
  AVFrame* toSend = staging_.get();
  FramePtr onDevice;
  // Set only by AttachDevice; without it the staging frame itself goes to the encoder.
  if (context_->hw_frames_ctx != nullptr) {
    onDevice.reset(av_frame_alloc());
    if (!onDevice || av_hwframe_get_buffer(context_->hw_frames_ctx, onDevice.get(), 0) < 0 ||
        av_hwframe_transfer_data(onDevice.get(), staging_.get(), 0) < 0) {
      QvLog_Write(KELVO_TEXT("[HardwareEncoder]EncodeSample Error!!! upload to the device failed"));
      return false;
    }
    // The transfer moves picture data only, so the timestamp is carried over by hand.
    onDevice->pts = staging_->pts;
    toSend = onDevice.get();
  }
  const int sent = avcodec_send_frame(context_.get(), toSend);
  if (sent < 0) {
    QvLog_Write(KELVO_TEXT("[HardwareEncoder]EncodeSample Error!!! %s: %s"), candidate_.encoderName,
                AvErrorText(sent).c_str());
    return false;
  }
  return true;
}

// Reads until libavcodec reports that it needs more input or has reached the end. Emptying it
// after each send keeps the next send from being refused because output is waiting.
void HardwareEncoder::ReceiveAll() noexcept {
  for (;;) {
    PacketPtr packet(av_packet_alloc());
    if (!packet || avcodec_receive_packet(context_.get(), packet.get()) < 0) return;
    try {
      ready_.push_back(std::move(packet));
    } catch (...) {
      return;
    }
  }
}

// Releases the previous packet even when nothing new is ready, and reuses the one record packet_,
// so a caller must be done with its output before the next Encode.
void HardwareEncoder::HandOut(SampleRecord** output) noexcept {
  current_.reset();
  if (ready_.empty()) return;
  current_ = std::move(ready_.front());
  ready_.pop_front();
  // Some encoders give their parameter sets only in the first key frame.
  if (sps_.empty() || pps_.empty()) TakeParameterSets(current_->data, current_->size);
  SetPacket(packet_, kStreamTypeVideo, current_->data, current_->size);
  *output = &packet_;
}

// The pointers lead into this object's own vectors. Once both are filled they are not changed
// again, so the pointers hold until the encoder is destroyed.
bool HardwareEncoder::GetHeaderPair(uint8_t** sps, int32_t* spsLength, uint8_t** pps, int32_t* ppsLength) noexcept {
  if (sps_.empty() || pps_.empty()) return false;
  *sps = sps_.data();
  *spsLength = static_cast<int32_t>(sps_.size());
  *pps = pps_.data();
  *ppsLength = static_cast<int32_t>(pps_.size());
  return true;
}

}  // namespace kelvo::encoders
