#include "sources/color_converter_source_ex.h"

#include <cstring>
#include <string>

#include "adapters/log_service.h"
#include "common/text.h"
#include "kelvo/identifiers.h"
#include "sources/crop_scaling.h"
#include "sources/pixel_formats.h"
#include "sources/stream_control.h"

namespace kelvo::sources {

namespace {

// Host property 0 of 7 marks bitmap frames stored bottom-up.
constexpr int32_t kBottomUpHostKind = 7;

// After a conversion that published nothing the worker asks again, after a
// pause that doubles up to a bound, so a host without a frame is polled
// gently and frames flow again soon after it has one.
constexpr uint32_t kFirstRetryPauseMs = 2;
constexpr uint32_t kLongestRetryPauseMs = 64;

uint32_t NextRetryPause(uint32_t pause) {
  if (pause == 0) return kFirstRetryPauseMs;
  return pause * 2 > kLongestRetryPauseMs ? kLongestRetryPauseMs : pause * 2;
}

// The four bytes of a FOURCC in memory order, cut at a zero byte.
common::KString FourccText(uint32_t fourcc) {
  char bytes[5] = {};
  std::memcpy(bytes, &fourcc, 4);
  return common::FromAnsi(std::string(bytes));
}

}  // namespace

CColorConverterSourceEx::CColorConverterSourceEx()
    : requestEvent_(platform::EventReset::kAutomatic, false),
      frameReadyEvent_(platform::EventReset::kAutomatic, false),
      targetFourcc_(fourcc::kYV12) {
  streamInfo_.streamType = kStreamTypeVideo;
}

CColorConverterSourceEx::~CColorConverterSourceEx() {
  EndThread();  // a worker waiting for a request wakes and sees the stop
  // The members then go in the order their declaration gives.
}

HRESULT CColorConverterSourceEx::InnerQueryInterface(REFIID iid, void** out) noexcept {
  if (SameGuid(iid, IID_ICaptureStreamEx)) return AnswerInterface(static_cast<ICaptureStreamEx*>(this), out);
  if (SameGuid(iid, IID_ColorConverterInner) || SameGuid(iid, IID_ColorConverterInnerAlt)) {
    if (!out) return E_POINTER;
    *out = InnerUnknown();
    InnerAddRef();
    return S_OK;
  }
  if (SameGuid(iid, IID_IColorConverterFilter)) return AnswerInterface(static_cast<IColorConverterFilter*>(this), out);
  if (SameGuid(iid, IID_ICaptureStreamControl)) return AnswerInterface(static_cast<ICaptureStreamControl*>(this), out);
  if (SameGuid(iid, IID_ICaptureStreamProperty)) {
    return AnswerInterface(static_cast<ICaptureStreamProperty*>(this), out);
  }
  return CUnknown::InnerQueryInterface(iid, out);
}

// ---- Configuration -----------------------------------------------------------

HRESULT CColorConverterSourceEx::SetOutputSize(int32_t width, int32_t height) noexcept {
  settings_.outputWidth = width;
  settings_.outputHeight = height;
  return S_OK;
}

HRESULT CColorConverterSourceEx::SetTargetFourcc(uint32_t fourcc) noexcept {
  targetFourcc_ = fourcc;
  streamInfo_.fourcc = fourcc;
  return S_OK;
}

HRESULT CColorConverterSourceEx::SetTargetFlip(int32_t flip) noexcept {
  settings_.flipTarget = flip;
  return S_OK;
}

HRESULT CColorConverterSourceEx::SetCropRect(const CropRect* rect) noexcept {
  if (!rect) return E_FAIL;
  std::memcpy(&settings_.cropRect, rect, sizeof settings_.cropRect);
  return S_OK;
}

HRESULT CColorConverterSourceEx::AttachSource(ICaptureStreamEx* source) noexcept {
  if (!source) return E_FAIL;
  hostStream_ = ComPtr<ICaptureStreamEx>(source);
  StreamInfo info{};
  if (source->GetInfo(&info) != S_OK) return E_FAIL;
  streamInfo_ = info;
  return S_OK;
}

HRESULT CColorConverterSourceEx::GetOutputStream(ICaptureStreamEx** stream) noexcept {
  if (!hostStream_) return E_FAIL;
  return QueryInterface(IID_ICaptureStreamEx, reinterpret_cast<void**>(stream));
}

// ---- Stream ------------------------------------------------------------------

HRESULT CColorConverterSourceEx::Init() noexcept { return S_OK; }

HRESULT CColorConverterSourceEx::Start() noexcept {
  streamInfo_.fourcc = targetFourcc_;
  streamInfo_.width = settings_.outputWidth;
  streamInfo_.height = settings_.outputHeight;
  if (!hostStream_ || hostStream_->Start() != S_OK) return E_FAIL;
  StreamInfo host{};
  if (hostStream_->GetInfo(&host) != S_OK) return E_FAIL;
  ReadHostKind();
  adapters::Log(KELVO_TEXT("[KelvoEx]ColorConvert src:%ls"), FourccText(host.fourcc).c_str());
  adapters::Log(KELVO_TEXT("[KelvoEx]ColorConvert dst:%ls"), FourccText(targetFourcc_).c_str());
  settings_.sourceFormat = PixelFormatOf(host.fourcc);
  settings_.targetFormat = PixelFormatOf(targetFourcc_);
  settings_.targetKind = FormatKindOf(targetFourcc_);
  settings_.cropRect = ScaleCropToHost(settings_.cropRect, host);
  if (CropSelectsPart(settings_.cropRect, host.width, host.height)) settings_.cropActive = 1;

  converter_.Configure(settings_);
  // The scaler exists and a first frame is out before the worker runs.
  if (settings_.bottomUpSource == 0) ConvertAndPublish();

  if (!StartThreadAndAwaitReady()) {
    adapters::Log(KELVO_TEXT("[KelvoEx]Error!!!ColorConvert worker could not be started"));
    return E_FAIL;
  }
  return S_OK;
}

void CColorConverterSourceEx::ReadHostKind() noexcept {
  StreamProperty record{};
  GetProperty(kPropertyStreamId, &record);
  if (record.streamId == kBottomUpHostKind) settings_.bottomUpSource = 1;
}

void CColorConverterSourceEx::Run() {
  SignalReady();
  if (settings_.sourceFormat == pixel_format::kNone || settings_.targetFormat == pixel_format::kNone) return;
  uint32_t retryPause = 0;
  while (!StopRequested()) {
    requestEvent_.Wait(retryPause == 0 ? platform::kWaitForever : retryPause);
    if (StopRequested()) return;
    requestEvent_.Unsignal();
    retryPause = ConvertAndPublish() ? 0 : NextRetryPause(retryPause);
  }
}

bool CColorConverterSourceEx::ConvertAndPublish() noexcept {
  if (!converter_.Convert(hostStream_.Get())) return false;
  CSingleLock lock(&frameLock_);
  currentFrame_ = converter_.WriteOutput();
  frameReadyEvent_.Signal();
  return true;
}

HRESULT CColorConverterSourceEx::GetSample(SampleRecord** sample) noexcept {
  frameLock_.Enter();  // left by ReleaseSample, whatever happens here
  if (stopped_ != 0 || !sample) return E_FAIL;
  if (!currentFrame_ && takeMode_ != 0) {
    requestEvent_.Signal();
    frameReadyEvent_.Unsignal();
    frameLock_.Leave();
    frameReadyEvent_.Wait();
    frameLock_.Enter();
  }
  *sample = currentFrame_;
  if (takeMode_ != 0) currentFrame_ = nullptr;
  requestEvent_.Signal();  // the worker converts the next frame meanwhile
  return S_OK;
}

HRESULT CColorConverterSourceEx::ReleaseSample(SampleRecord* /*sample*/) noexcept {
  frameLock_.Leave();
  return S_OK;
}

HRESULT CColorConverterSourceEx::GetInfo(StreamInfo* info) noexcept {
  if (!info) return E_FAIL;
  *info = streamInfo_;
  return S_OK;
}

// ---- Commands and properties -------------------------------------------------

HRESULT CColorConverterSourceEx::Control(uint32_t command, void* data) noexcept {
  if (command == control::kTakeMode) {
    if (!data) return E_FAIL;
    std::memcpy(&takeMode_, data, sizeof takeMode_);
    return S_OK;
  }
  if (command == control::kStopDelivering) StopDelivering();
  return PassControlTo(hostStream_.Get(), command, data);
}

// GetSample fails from now on; the worker and a consumer waiting in
// GetSample wake. The flag is set under the lock: a consumer that found it
// clear has reset the ready event before, so the signal after reaches its
// wait.
void CColorConverterSourceEx::StopDelivering() noexcept {
  RequestStop();
  {
    CSingleLock lock(&frameLock_);
    stopped_ = 1;
  }
  WakeForStop();
}

// Signals only, without the lock: the destructor comes here too and must
// not wait for a consumer still between GetSample and ReleaseSample. The
// flag set under the lock is what keeps a wake-up from being missed.
void CColorConverterSourceEx::WakeWaitersOnStop() noexcept {
  requestEvent_.Signal();
  frameReadyEvent_.Signal();
}

HRESULT CColorConverterSourceEx::GetProperty(uint32_t id, StreamProperty* buffer) noexcept {
  if (!buffer || !hostStream_) return S_FALSE;
  ComPtr<ICaptureStreamProperty> property;
  if (hostStream_->QueryInterface(IID_ICaptureStreamProperty, property.ReleaseAndGetVoidAddress()) != S_OK ||
      !property) {
    return S_FALSE;
  }
  return property->GetProperty(id, buffer);
}

}  // namespace kelvo::sources
