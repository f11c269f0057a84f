/*
 * Turns planar pictures into HEVC packets through a libx265 encoder that Create opens after
 * checking the size. The parameters are kept beside the encoder, because each picture is
 * initialised from them. ReadHeaders stores the parameter sets once, at creation. Encode passes
 * accepted pictures to EncodePicture, which joins the NAL units of one encode call in payload_ and
 * points the single packet record at it; a packet's bytes therefore last until the next packet is
 * built.
 */
#include "c265_encoder.h"

#include <new>

#include "kelvo/identifiers.h"
#include "packet_record.h"
#include "planar_input.h"
#include "qv_log.h"
#include "x265_settings.h"

namespace kelvo::encoders {
namespace {

// HEVC nal_unit_type values of the units in libx265's headers.
constexpr uint32_t kHevcVps = 32;
constexpr uint32_t kHevcSps = 33;
constexpr uint32_t kHevcPps = 34;

// Can throw std::bad_alloc, so the noexcept methods call it inside a try block.
void Append(std::vector<uint8_t>& to, const x265_nal& nal) {
  to.insert(to.end(), nal.payload, nal.payload + nal.sizeBytes);
}

}  // namespace

std::unique_ptr<C265Encoder> C265Encoder::Create(const EncoderParams& params) noexcept {
  const VideoSettings settings = ReadVideoSettings(params.video, /*bitRateNeedsFlag=*/true);
  if (!UsableSize(settings.width, settings.height)) {
    QvLog_Write(KELVO_TEXT("[C265Encoder]CreateEncoder Error!!! unusable size %dx%d"), settings.width, settings.height);
    return nullptr;
  }
  // Held by an owner from the start, so each early return below frees the parameters.
  std::unique_ptr<x265_param, ParamFree> x265Params(x265_param_alloc());
  if (!x265Params || !MakeX265Params(settings, *x265Params)) {
    QvLog_Write(KELVO_TEXT("[C265Encoder]CreateEncoder Error!!! libx265 refused the settings"));
    return nullptr;
  }
  std::unique_ptr<x265_encoder, EncoderClose> raw(x265_encoder_open(x265Params.get()));
  if (!raw) {
    QvLog_Write(KELVO_TEXT("[C265Encoder]CreateEncoder Error!!! libx265 could not open %dx%d"), settings.width,
                settings.height);
    return nullptr;
  }
  // The handle takes over both the parameters and the encoder. When ReadHeaders then fails,
  // destroying the handle releases them.
  std::unique_ptr<C265Encoder> encoder(new (std::nothrow) C265Encoder(settings, std::move(x265Params), std::move(raw)));
  if (!encoder || !encoder->ReadHeaders()) return nullptr;
  encoder->LogCreated();
  return encoder;
}

C265Encoder::C265Encoder(const VideoSettings& settings, std::unique_ptr<x265_param, ParamFree> params,
                         std::unique_ptr<x265_encoder, EncoderClose> encoder) noexcept
    : settings_(settings), params_(std::move(params)), encoder_(std::move(encoder)) {}

C265Encoder::~C265Encoder() = default;

void C265Encoder::LogCreated() const noexcept {
  const double quality = settings_.quality >= 0.0f ? static_cast<double>(settings_.quality) : kC265QualityFactor;
  // A positive bit rate wins over quality in the log line: 4000000 appears as 4000 kbit/s.
  const double amount = settings_.bitRate > 0 ? settings_.bitRate / 1000.0 : quality;
  QvLog_Write(KELVO_TEXT("[C265Encoder]CreateEncoder %dx%d %d/%d fps, preset %s, %s %g, cap %d kbit/s over %d kbit, "
                         "key frame every %d"),
              settings_.width, settings_.height, settings_.frameRateNum, settings_.frameRateDen,
              C265PresetFor(settings_.speed), settings_.bitRate > 0 ? "kbit/s" : "quality", amount,
              settings_.vbvMaxRateKbps, settings_.vbvBufferKbits, settings_.keyframeInterval);
}

bool C265Encoder::ReadHeaders() noexcept {
  x265_nal* nals = nullptr;
  uint32_t count = 0;
  if (x265_encoder_headers(encoder_.get(), &nals, &count) < 0) {
    QvLog_Write(KELVO_TEXT("[C265Encoder]CreateEncoder Error!!! no parameter sets from libx265"));
    return false;
  }
  bool vps = false;
  bool sps = false;
  bool pps = false;
  try {
    for (uint32_t i = 0; i < count; ++i) {
      const x265_nal& nal = nals[i];
      vps |= nal.type == kHevcVps;
      sps |= nal.type == kHevcSps;
      pps |= nal.type == kHevcPps;
      // Three kinds of parameter set have to fit the two slots of GetHeaderPair, so VPS and SPS
      // share the first: 24 and 40 bytes give a first length of 64. Whatever else libx265 returns
      // joins the PPS in the second.
      Append(nal.type == kHevcVps || nal.type == kHevcSps ? headerFirst_ : headerSecond_, nal);
    }
  } catch (...) {
    return false;
  }
  // The flags are needed because headerFirst_ would be non-empty with a VPS alone.
  if (!vps || !sps || !pps) {
    QvLog_Write(KELVO_TEXT("[C265Encoder]CreateEncoder Error!!! no parameter sets from libx265"));
    return false;
  }
  return true;
}

void C265Encoder::Encode(const SampleRecord* input, SampleRecord** output) noexcept {
  *output = nullptr;
  // Caught before the input check, so that a drain record is not encoded as a picture.
  if (input == nullptr || input->duration == kDrainDuration) return;
  if (AcceptPlanarInput(*input, settings_.width, settings_.height, "C265Encoder")) EncodePicture(*input, output);
}

void C265Encoder::EncodePicture(const FrameRecord& frame, SampleRecord** output) noexcept {
  x265_picture picture;
  x265_picture_init(params_.get(), &picture);
  picture.colorSpace = X265_CSP_I420;
  // x265_picture_init takes the depth from the encoder's parameters; this states the depth of the
  // samples actually supplied.
  picture.bitDepth = 8;
  for (int i = 0; i < 3; ++i) {
    picture.planes[i] = frame.planar.planes[i];  // Y, U, V
    picture.stride[i] = frame.planar.strides[i];
  }
  // The first picture is forced to an IDR so that decoding can start there.
  if (nextPts_ == 0) picture.sliceType = X265_TYPE_IDR;
  picture.pts = nextPts_++;
  x265_nal* nals = nullptr;
  uint32_t count = 0;
  const int result = x265_encoder_encode(encoder_.get(), &nals, &count, &picture, nullptr);
  if (result < 0) {
    QvLog_Write(KELVO_TEXT("[C265Encoder]EncodeSample Error!!! libx265 failed on frame %lld"),
                static_cast<long long>(picture.pts));
    return;
  }
  // No units means no packet for this call. Returning before payload_ is cleared leaves the
  // previous packet's bytes intact.
  if (count == 0) return;
  try {
    // Clearing keeps the capacity, so later packets of similar size need no new allocation.
    payload_.clear();
    for (uint32_t i = 0; i < count; ++i) Append(payload_, nals[i]);
  } catch (...) {
    QvLog_Write(KELVO_TEXT("[C265Encoder]EncodeSample Error!!! out of memory for a packet"));
    return;
  }
  // The pointer is taken only after the last unit is appended, since growth can move the vector's
  // storage.
  SetPacket(packet_, kStreamTypeVideo, payload_.data(), static_cast<int32_t>(payload_.size()));
  *output = &packet_;
}

void C265Encoder::GetHeaderPair(uint8_t** first, int32_t* firstLength, uint8_t** second,
                                int32_t* secondLength) noexcept {
  *first = headerFirst_.data();
  *firstLength = static_cast<int32_t>(headerFirst_.size());
  *second = headerSecond_.data();
  *secondLength = static_cast<int32_t>(headerSecond_.size());
}

}  // namespace kelvo::encoders
