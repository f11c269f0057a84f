// CKelvoEx::AddCaptureStream: which filter takes a host stream, how the
// host stream is configured, and where a colour-converting source goes in
// front of video.
#include <cmath>
#include <cstring>
#include <new>

#include "adapters/log_service.h"
#include "engine/admission_rules.h"
#include "engine/filter_helpers.h"
#include "engine/kelvo_ex.h"
#include "engine/video_encoder_selection.h"
#include "filters/audio_capture_encoder.h"
#include "filters/extra_data_encode_filter.h"
#include "filters/frame_pacing.h"
#include "filters/video_capture_encoder.h"
#include "kelvo/identifiers.h"
#include "sources/color_converter_source_ex.h"
#include "sources/cursor_capture.h"

namespace kelvo::engine {

using adapters::Log;

namespace {

// Replaces the source by the output of a new colour-converting source that
// wraps it; adjusts the output size and frame rate in the settings.
void InsertColorConverter(ComPtr<ICaptureStreamEx>& source, CaptureSettings& settings, const StreamInfo& info,
                          const EvenedCrop& crop, bool cropped, int32_t streamId) noexcept {
  // A null source on return is how a failure reaches AdmitVideo, here as well as when
  // GetOutputStream below gives nothing.
  auto* converter = new (std::nothrow) sources::CColorConverterSourceEx();
  if (!converter) {
    source.Reset();
    return;
  }
  SettingsHead& head = settings.head;
  // One missing dimension replaces both, so width and height come from the same rectangle: a head
  // of 1280x0 with an uncropped 1920x1080 source gives 1920x1080, not 1280x1080.
  if (head.width <= 0 || head.height <= 0) {
    head.width = cropped ? crop.width : info.width;
    head.height = cropped ? crop.height : info.height;
  }
  // The literal is a float widened to double, slightly above 0.001, so a rate of exactly 0.001
  // also becomes 30. Zero and negative rates, which LimitFrameRate lets through, are replaced
  // here.
  if (head.frameRate < static_cast<double>(0.001f)) head.frameRate = 30.0;
  if (head.height % 2 != 0) head.height -= 1;

  ComPtr<ICaptureStreamEx> converterStream(static_cast<ICaptureStreamEx*>(converter));
  int32_t takeMode = TakeModeForStream(streamId);
  converter->Control(control::kTakeMode, &takeMode);
  if (cropped) converter->SetCropRect(&crop.rect);
  converter->SetOutputSize(head.width, head.height);
  // source must still hold the host stream while it is attached. The variable is then emptied and
  // filled again with the converter's output, so AdmitVideo goes on with the same ComPtr.
  converter->AttachSource(source.Get());
  source.Reset();
  converter->SetTargetFourcc(fourcc::kYV12);
  converter->GetOutputStream(source.ReleaseAndGetAddressOf());
}

// A rate that would run the video loop unpaced (not finite, or more frames
// a second than any source delivers) is recorded at 30, and the host, the
// encoder and the muxer are told that rate rather than the one asked for.
// Rates of 0 and below are left to the rules further on.
void LimitFrameRate(SettingsHead& head) noexcept {
  const double rate = head.frameRate;
  // A NaN fails the comparison too; a rate equal to kMaximumFrameRate is kept.
  if (rate <= filters::kMaximumFrameRate && !std::isnan(rate)) return;
  Log(KELVO_TEXT("[CKelvoEx]Warning!!!frame rate %lf is not usable, recording at %lf!!"), rate,
      filters::kFallbackFrameRate);
  head.frameRate = filters::kFallbackFrameRate;
}

// The result is E_FAIL as for every refusal; the log names the format.
void RefuseSourceFormat(uint32_t sourceFourcc) noexcept {
  char letters[5];
  FourccText(sourceFourcc, letters);
  Log(KELVO_TEXT("[CKelvoEx]Error!!!video source pixel format '%s' (0x%08x) cannot be converted to YV12, the stream "
                 "is refused!!"),
      letters, sourceFourcc);
}

}  // namespace

// Checks the arguments, lets the Admit method for the stream type build a filter, and appends that
// filter last. A refusal gives E_FAIL and appends nothing.
HRESULT CKelvoEx::AddCaptureStream(IUnknown* stream, const CaptureSettings* settings) noexcept {
  Log(KELVO_TEXT("[CKelvoEx]AddCaptureStream"));
  if (!stream) {
    Log(KELVO_TEXT("[CKelvoEx]Error!!!pCaptureStream is null!!"));
    return E_FAIL;
  }
  if (streamCount_ >= kMaxStreams) {
    Log(KELVO_TEXT("[CKelvoEx]Error!!!stream table is full (%d streams)!!"), kMaxStreams);
    return E_FAIL;
  }
  // A copy, because the video path rewrites FOURCC, size, rate and bit rate while the host's
  // record is const. Without host settings its initial values decide the switch below.
  CaptureSettings copy{};
  if (settings) {
    std::memcpy(&copy, settings, sizeof copy);
    Log(KELVO_TEXT("[CKelvoEx]AddCaptureStream stream encode type:%d fourcc:0x%08x!!"), copy.head.streamType,
        copy.head.fourcc);
  } else {
    Log(KELVO_TEXT("[CKelvoEx]Warning!!!Capture setting is null!!"));
  }
  ComPtr<ICaptureStreamEx> source;
  if (stream->QueryInterface(IID_ICaptureStreamEx, source.ReleaseAndGetVoidAddress()) != S_OK || !source) {
    return E_FAIL;
  }
  int32_t streamId = 0;
  ComPtr<ICaptureStreamProperty> property;
  if (stream->QueryInterface(IID_ICaptureStreamProperty, property.ReleaseAndGetVoidAddress()) == S_OK && property) {
    StreamProperty record{};
    property->GetProperty(kPropertyStreamId, &record);
    streamId = record.streamId;
  }

  ComPtr<IEncodeFilter> filter;
  switch (copy.head.streamType) {
    case kStreamTypeExtraData:
      filter = AdmitExtraData(source.Get());
      break;
    case kStreamTypeAudio:
      filter = AdmitAudio(source.Get(), copy);
      break;
    case kStreamTypeVideo:
      filter = AdmitVideo(stream, source, copy, streamId);
      break;
    default:
      break;
  }
  // Read before the move, which empties filter; a test afterwards would report a failure.
  const bool admitted = static_cast<bool>(filter);
  if (admitted) AppendFilter(std::move(filter), streamId);
  Log(admitted ? KELVO_TEXT("[CKelvoEx]AddCaptureStream successful!!!")
               : KELVO_TEXT("[CKelvoEx]AddCaptureStream failed!!!"));
  return admitted ? S_OK : E_FAIL;
}

// The FOURCC that picks the filter comes from the source's info, not from the host's settings, so
// Init and GetInfo run first. Other FOURCCs give an empty pointer, which AddCaptureStream turns
// into E_FAIL.
ComPtr<IEncodeFilter> CKelvoEx::AdmitExtraData(ICaptureStreamEx* source) noexcept {
  if (source->Init() != S_OK) return {};
  StreamInfo info{};
  if (source->GetInfo(&info) != S_OK) return {};
  ComPtr<IEncodeFilter> filter;
  if (info.fourcc == fourcc::kKeyboard || info.fourcc == fourcc::kMarker) {
    filter = NewFilter<filters::CExtraDataEncodeFilter>();
  } else if (info.fourcc == fourcc::kMouse) {
    filter = NewFilter<sources::CCursorCapture>();
  }
  if (filter) filter->SetSource(source);
  return filter;
}

// No stream info is read here: the filter's own Init asks the source and puts the two audio values
// into its settings. SetSettings copies the head, so the caller's local record need not outlive
// the call.
ComPtr<IEncodeFilter> CKelvoEx::AdmitAudio(ICaptureStreamEx* source, const CaptureSettings& settings) noexcept {
  if (source->Init() != S_OK) return {};
  ComPtr<IEncodeFilter> filter = NewFilter<filters::CAudioCaptureEncoder>();
  if (!filter) return {};
  filter->SetSettings(&settings.head);
  filter->SetSource(source);
  return filter;
}

// The order of steps carries the result. Controls go to the host stream before its Init, the info
// read after Init decides on the converter, and the converter settles size and rate before the bit
// rate is computed and the filter gets the settings. An empty result refuses the stream.
ComPtr<IEncodeFilter> CKelvoEx::AdmitVideo(IUnknown* stream, ComPtr<ICaptureStreamEx>& source,
                                           CaptureSettings& settings, int32_t streamId) noexcept {
  // Kept apart because the hardware push and the GPU probe can overwrite settings.head.fourcc,
  // while the branches below must test what the host asked for.
  const uint32_t hostFourcc = settings.head.fourcc;
  if (hostFourcc == fourcc::kUREG) return SetUpPassThrough(source.Get(), settings);

  LimitFrameRate(settings.head);
  const EvenedCrop crop = EvenCropRect(settings.tail.crop);
  ComPtr<ICaptureStreamControl> control;
  stream->QueryInterface(IID_ICaptureStreamControl, control.ReleaseAndGetVoidAddress());
  if (control) {
    if (settings.head.frameRate > 1.0) control->Control(control::kFrameRate, &settings.head.frameRate);
    CropRect rect = crop.rect;
    control->Control(control::kCaptureRect, &rect);
    if (streamId == 1) control->Control(control::kStreamIdOneBlock, settings.tail.streamIdOneBlock);
  }

  bool bitRateFlag = false;
  if (hostFourcc == fourcc::kVTHW || hostFourcc == fourcc::kVT64) {
    // An empty result does not refuse the stream: the general path below goes on with it and calls
    // the source's Init itself.
    if (ComPtr<IEncodeFilter> pushed = TryHardwarePush(source.Get(), control.Get(), settings)) return pushed;
  } else if (hostFourcc == fourcc::kHWEC) {
    bitRateFlag = ProbeGpuEncoder(settings);
  } else if (hostFourcc != fourcc::kCVTB) {
    SendFourcc(control.Get(), fourcc::kYV12);
  }

  if (source->Init() != S_OK) return {};
  StreamInfo info{};
  if (source->GetInfo(&info) != S_OK) return {};
  const bool cropped = IsCropped(crop, info.width, info.height);
  if (NeedsColorConverter(info.fourcc, cropped, settings.head.fourcc)) {
    if (!ConverterTakesSource(info.fourcc)) {
      RefuseSourceFormat(info.fourcc);
      return {};
    }
    InsertColorConverter(source, settings, info, crop, cropped, streamId);
    if (!source) return {};
  }
  // Left until now because InsertColorConverter may have changed the size and rate that the bit
  // rate is computed from.
  if (bitRateFlag) {
    settings.head.bitRate = HardwareBitRate(settings.head.width, settings.head.height, settings.head.frameRate);
    settings.head.bitRateFlag = 1;
  }
  ComPtr<IEncodeFilter> filter = NewFilter<filters::CVideoCaptureEncoder>(filters::VideoFilterMode::kEncoding);
  if (!filter) return {};
  filter->SetSettings(&settings.head);
  filter->SetSource(source.Get());
  // YV12 was not requested above for this FOURCC, since the encoder is known only after Init.
  // CCaptureBase writes kSoftwareH264 into the filter's settings when it falls back, so reading
  // them back shows whether the source must switch to YV12.
  if (hostFourcc == fourcc::kCVTB) {
    filter->Init();
    filter->GetSettings(&settings.head);
    if (settings.head.fourcc == fourcc::kSoftwareH264) SendFourcc(control.Get(), fourcc::kYV12);
  }
  return filter;
}

}  // namespace kelvo::engine
