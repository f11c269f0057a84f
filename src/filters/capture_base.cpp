/*
 * Carries an encoding filter from Init to release. Init starts the source, builds the parameter
 * block from settings and stream info, creates the encoder with its header, and starts a worker
 * that waits; Start lets it go and Stop ends it. The caller's thread and the worker share source,
 * encoder, header and time line, so Init refuses while the worker runs, and Stop joins it before
 * rebuilding the header or letting go of the source. Source, settings and muxer type must be set
 * before Init, which reads them.
 */
#include "filters/capture_base.h"

#include <cstring>

#include "adapters/encoder_plugin.h"
#include "adapters/log_service.h"
#include "filters/encoder_codes.h"
#include "filters/hardware_params.h"
#include "kelvo/identifiers.h"
#include "plugins/find_encoder_info.h"
#include "runtime/clock.h"

namespace kelvo::filters {

namespace {

// Settings head bytes 8 to 6255 go to the video part of the block, bytes
// 8 to 6215 to the audio part.
constexpr size_t kHeadCopyOffset = 8;
constexpr size_t kVideoCopySize = sizeof(VideoEncoderParams);
constexpr size_t kAudioCopySize = sizeof(AudioEncoderParams);
// PrepareParams copies raw bytes, so a changed record size has to fail the build. The audio part,
// for example, must be 6216 - 8 = 6208 bytes.
static_assert(kHeadCopyOffset + kVideoCopySize == kSettingsHeadSize);
static_assert(kHeadCopyOffset + kAudioCopySize == 6216);

constexpr int32_t kTakeFromSource = -1;

}  // namespace

// With automatic reset one Signal lets one wait through, after which the event blocks again.
CCaptureBase::CCaptureBase() noexcept : resumeEvent_(platform::EventReset::kAutomatic, false) {}

CCaptureBase::~CCaptureBase() {
  // A worker still waiting for go (Init without Stop) must not block the
  // release for ever: ending the thread lets it through.
  EndThread();
  codecHeader_.reset();
  muxerStream_.Reset();
  DestroyStreamEncoder();
  source_.Reset();
}

HRESULT CCaptureBase::InnerQueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (SameGuid(iid, IID_IEncodeFilter)) return AnswerInterface(static_cast<IEncodeFilter*>(this), out);
  return CUnknown::InnerQueryInterface(iid, out);
}

// ---- Worker hand-shake -------------------------------------------------------

void CCaptureBase::Run() { SignalReadyAndWaitForGo(); }

void CCaptureBase::WakeWaitersOnStop() noexcept { resumeEvent_.Signal(); }

HRESULT CCaptureBase::StartWorker() noexcept {
  if (!StartThreadAndAwaitReady()) {
    adapters::Log(KELVO_TEXT("[CCaptureBase]Error!!! Init could not start the worker thread"));
    return E_FAIL;
  }
  return S_OK;
}

// ---- Init ----------------------------------------------------------------------

bool CCaptureBase::StartSourceStream() noexcept { return source_ && source_->Start() >= 0; }

uint32_t CCaptureBase::PrepareParams(const StreamInfo& info) noexcept {
  std::memset(&params_, 0, sizeof params_);
  params_.muxerType = muxerType_;
  const auto* head = reinterpret_cast<const uint8_t*>(&settings_);
  switch (settings_.streamType) {
    case kStreamTypeVideo: {
      // -1 in either field takes both from the source: -1x720 with a 1920x1080 source gives
      // 1920x1080.
      if (settings_.width == kTakeFromSource || settings_.height == kTakeFromSource) {
        settings_.width = info.width;
        settings_.height = info.height;
      }
      std::memcpy(&params_.video, head + kHeadCopyOffset, kVideoCopySize);
      // Only the lookup key becomes kVTHW. The copied block keeps kCVTB, which CreateStreamEncoder
      // tests for when creation fails.
      return settings_.fourcc == fourcc::kCVTB ? fourcc::kVTHW : settings_.fourcc;
    }
    case kStreamTypeAudio:
      // For audio the width and height fields carry the two audio values, and they must be in
      // place before the copy below.
      settings_.width = info.audioValue1;
      settings_.height = info.audioValue2;
      std::memcpy(&params_.audio, head + kHeadCopyOffset, kAudioCopySize);
      return settings_.fourcc;
    default:
      return 0;
  }
}

void* CCaptureBase::CreateWithAdjustments(uint32_t key) noexcept {
  if (!IsHardwareEncoder(key)) return adapters::CreateEncoder(*encoderInfo_, key, params_);
  // Adjusted on a copy, so that a fallback to software starts from the unadjusted params_.
  EncoderParams copy = params_;
  AdjustForHardware(copy);
  adapters::Log(KELVO_TEXT("[CCaptureBase]Resetting video param framerate:%lf"), copy.video.frameRate);
  return adapters::CreateEncoder(*encoderInfo_, key, copy);
}

void CCaptureBase::DestroyStreamEncoder() noexcept {
  // The handle goes back through the record it was created with, so this must run before
  // encoderInfo_ is replaced.
  if (encoderInfo_) adapters::DestroyEncoder(*encoderInfo_, encoderHandle_);
  encoderHandle_ = nullptr;
}

bool CCaptureBase::CreateStreamEncoder(uint32_t key) noexcept {
  // An Init that failed after creating an encoder leaves it behind; a new
  // attempt replaces it rather than losing it.
  DestroyStreamEncoder();
  encoderInfo_ = plugins::FindEncoderInfo(key);
  if (!encoderInfo_) return false;
  encoderHandle_ = CreateWithAdjustments(key);
  // Falls back once, when a hardware encoder was found but could not be created. The new FOURCC
  // goes into both records: params_ for the software encoder, settings_ so that GetSettings
  // reports what is really in use.
  if (!encoderHandle_ && (IsHardwareEncoder(key) || params_.video.fourcc == fourcc::kCVTB)) {
    adapters::Log(KELVO_TEXT("[CCaptureBase]Init hwaccel encoder error!!!Resetting software encoder!!!"));
    settings_.fourcc = fourcc::kSoftwareH264;
    params_.video.fourcc = fourcc::kSoftwareH264;
    encoderInfo_ = plugins::FindEncoderInfo(fourcc::kSoftwareH264);
    if (!encoderInfo_) return false;
    encoderHandle_ = adapters::CreateEncoder(*encoderInfo_, fourcc::kSoftwareH264, params_);
  }
  return encoderHandle_ != nullptr;
}

HRESULT CCaptureBase::Init() noexcept {
  // The running worker uses the encoder that a second Init would replace.
  if (ThreadState() == kRunning) return E_FAIL;
  if (!StartSourceStream()) return E_FAIL;
  StreamInfo info{};
  source_->GetInfo(&info);
  const uint32_t key = PrepareParams(info);
  // Extra data has no encoder and no codec header; only its worker is started.
  if (settings_.streamType != kStreamTypeExtraData) {
    if (!CreateStreamEncoder(key)) return E_FAIL;
    RebuildCodecHeader();
  }
  return StartWorker();
}

// ---- Codec header ----------------------------------------------------------------

void CCaptureBase::RebuildCodecHeader() noexcept {
  codecHeader_.reset();
  codecHeader_ = BuildCodecHeader(streamId_, encoderInfo_, encoderHandle_);
}

void CCaptureBase::RebuildAndSendCodecHeader() noexcept {
  RebuildCodecHeader();
  if (muxerStream_) muxerStream_->SetCodecHeader(codecHeader_.get());
}

void CCaptureBase::WriteToMuxer(SampleRecord* sample, int64_t extra) noexcept {
  if (muxerStream_) muxerStream_->WriteSample(sample, extra);
}

// The pointer is lent: it is valid until the next RebuildCodecHeader, which Init and Stop run as
// well as the worker.
HRESULT CCaptureBase::GetCodecHeader(CodecHeader** header) noexcept {
  if (!header) return E_POINTER;
  *header = codecHeader_.get();
  return *header ? S_OK : S_FALSE;
}

// ---- Start, Stop, Pause, Resume, Abort --------------------------------------------

HRESULT CCaptureBase::Start() noexcept {
  SignalGo();
  return S_OK;
}

// The order matters. The stop request is set before the source is told to stop and before a
// waiting worker is woken, so the worker finds it on waking. Join comes before the header is
// rebuilt and the source released, because the worker uses both until it ends.
HRESULT CCaptureBase::Stop() noexcept {
  Abort();
  if (source_) {
    ComPtr<ICaptureStreamControl> control;
    if (source_->QueryInterface(IID_ICaptureStreamControl, control.ReleaseAndGetVoidAddress()) >= 0 && control) {
      control->Control(control::kStopDelivering, nullptr);
    }
  }
  WakeForStop();
  Join();
  RebuildCodecHeader();
  source_.Reset();
  return S_OK;
}

HRESULT CCaptureBase::Pause() noexcept {
  // Clears a signal left over from an earlier Resume, which would let the first wait of this pause
  // return at once.
  resumeEvent_.Unsignal();
  timeLine_.Pause(runtime::GetNanoTime());
  return S_OK;
}

void CCaptureBase::OnResuming(int64_t) noexcept {}

HRESULT CCaptureBase::Resume() noexcept {
  // The time line and the filter's own deadlines move before the worker
  // may stamp anything again.
  if (timeLine_.Resume(runtime::GetNanoTime(), [this](int64_t pause) { OnResuming(pause); })) resumeEvent_.Signal();
  return S_OK;
}

HRESULT CCaptureBase::Abort() noexcept {
  RequestStop();
  return S_OK;
}

// ---- Plain setters and getters ---------------------------------------------------

HRESULT CCaptureBase::SetSource(ICaptureStreamEx* source) noexcept {
  if (!source) return E_FAIL;
  source_ = ComPtr<ICaptureStreamEx>(source);
  return S_OK;
}

HRESULT CCaptureBase::GetSource(ICaptureStreamEx** source) noexcept {
  if (!source) return E_POINTER;
  *source = source_.Get();
  // The caller gets a reference of its own and must release it.
  if (*source) (*source)->AddRef();
  return S_OK;
}

HRESULT CCaptureBase::SetMuxerStream(IMuxerStream* stream) noexcept {
  // Null detaches the muxer; WriteToMuxer then drops what it is given.
  muxerStream_ = ComPtr<IMuxerStream>(stream);
  return S_OK;
}

HRESULT CCaptureBase::SetSettings(const SettingsHead* settings) noexcept {
  if (!settings) return E_POINTER;
  std::memcpy(&settings_, settings, kSettingsHeadSize);
  return S_OK;
}

HRESULT CCaptureBase::GetSettings(SettingsHead* settings) noexcept {
  if (!settings) return E_POINTER;
  std::memcpy(settings, &settings_, kSettingsHeadSize);
  return S_OK;
}

HRESULT CCaptureBase::SetMuxerType(int32_t muxerType) noexcept {
  // Takes effect with the next Init, which copies it into the parameter block.
  muxerType_ = muxerType;
  return S_OK;
}

HRESULT CCaptureBase::GetMuxerType(int32_t* muxerType) noexcept {
  if (!muxerType) return E_POINTER;
  *muxerType = muxerType_;
  return S_OK;
}

HRESULT CCaptureBase::SetStreamId(int32_t streamId) noexcept {
  streamId_ = streamId;
  return S_OK;
}

HRESULT CCaptureBase::GetStreamId(int32_t* streamId) noexcept {
  if (!streamId) return E_POINTER;
  *streamId = streamId_;
  return S_OK;
}

}  // namespace kelvo::filters
