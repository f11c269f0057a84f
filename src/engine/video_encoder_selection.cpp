/*
 * Prepares a video stream for three kinds of request. Two of them build a video filter and link it
 * to a source that pushes its frames, by registering the filter's push handler with that source;
 * the third only picks an encoder FOURCC. Part of the outcome goes into the caller's settings, so
 * the caller must read them again afterwards. The push path gives back a filter already
 * initialised, the pass-through path one on which Init has not been called.
 */
#include "engine/video_encoder_selection.h"

#include "adapters/gpu_capabilities.h"
#include "adapters/log_service.h"
#include "common/text.h"
#include "engine/admission_rules.h"
#include "engine/filter_helpers.h"
#include "filters/video_capture_encoder.h"
#include "kelvo/identifiers.h"

namespace kelvo::engine {

using filters::CVideoCaptureEncoder;
using filters::VideoFilterMode;

ComPtr<IEncodeFilter> TryHardwarePush(ICaptureStreamEx* source, ICaptureStreamControl* control,
                                      CaptureSettings& settings) noexcept {
  ComPtr<IFramePushSource> pushSource;
  source->QueryInterface(IID_IFramePushSource, pushSource.ReleaseAndGetVoidAddress());
  if (!pushSource) {
    settings.head.fourcc = fourcc::kSoftwareH264;
    return {};
  }
  // YUV2 is requested before the source's Init. The handler is registered only after the filter's
  // Init gave S_OK, so the source is not linked to a filter whose encoder could not be created.
  SendFourcc(control, fourcc::kYUV2);
  if (source->Init() != S_OK) return {};
  ComPtr<IEncodeFilter> filter = NewFilter<CVideoCaptureEncoder>(VideoFilterMode::kEncoding);
  ComPtr<ICaptureStreamPushFrameHandler> handler;
  if (filter) {
    filter->SetSettings(&settings.head);
    filter->SetSource(source);
    handler = PushHandlerOf(filter.Get());
  }
  if (handler && filter->Init() == S_OK) {
    handler->EnablePushMode();
    pushSource->RegisterHandler(handler.Get());
    return filter;
  }
  // Back to software: the source delivers YV12 again and learns that the
  // push attempt failed; the hardware filter goes.
  if (control) {
    SendFourcc(control, fourcc::kYV12);
    control->Control(control::kPushAttemptFailed, nullptr);
  }
  pushSource->RegisterHandler(nullptr);
  settings.head.fourcc = fourcc::kSoftwareH264;
  return {};
}

bool ProbeGpuEncoder(CaptureSettings& settings) noexcept {
  const int32_t code = adapters::QueryGpuCapabilities();
  // Written for a software code too; the return value tells AdmitVideo whether to compute a
  // hardware bit rate.
  settings.head.fourcc = FourccForGpuCode(code);
  char letters[5];
  FourccText(settings.head.fourcc, letters);
  const common::KString name = common::FromAnsi(letters);
  adapters::Log(KELVO_TEXT("[KelvoEx]Use hwaccel:%ls"), name.c_str());
  return IsHardwareGpuCode(code);
}

ComPtr<IEncodeFilter> SetUpPassThrough(ICaptureStreamEx* source, CaptureSettings& settings) noexcept {
  ComPtr<IFramePushSource> pushSource;
  ComPtr<ICaptureStreamControl> control;
  source->QueryInterface(IID_IFramePushSource, pushSource.ReleaseAndGetVoidAddress());
  source->QueryInterface(IID_ICaptureStreamControl, control.ReleaseAndGetVoidAddress());
  if (!pushSource || !control) return {};
  ComPtr<IEncodeFilter> filter = NewFilter<CVideoCaptureEncoder>(VideoFilterMode::kPassThrough);
  if (!filter) return {};
  ComPtr<ICaptureStreamPushFrameHandler> handler = PushHandlerOf(filter.Get());
  control->Control(control::kPassThroughSetup, &settings.tail);
  source->Init();
  StreamInfo info{};
  source->GetInfo(&info);
  // The source's size replaces the host's, as the samples are written unchanged: a host asking for
  // 1280x720 from a 1920x1080 source ends up with 1920x1080 in the settings.
  settings.head.width = info.width;
  settings.head.height = info.height;
  filter->SetSettings(&settings.head);
  filter->SetSource(source);
  if (handler) {
    pushSource->RegisterHandler(handler.Get());
    handler->EnablePushMode();
  }
  return filter;
}

}  // namespace kelvo::engine
