#include "sources/cursor_capture.h"

#include <new>

#include "adapters/log_service.h"
#include "kelvo/identifiers.h"
#include "runtime/clock.h"
#include "sources/stream_control.h"

namespace kelvo::sources {

CCursorCapture::CCursorCapture() {
  settingsHead_.streamType = kStreamTypeExtraData;
  settingsHead_.fourcc = fourcc::kMouse;
}

CCursorCapture::~CCursorCapture() {
  // Stop ends the worker; a worker still waiting for the go signal is let through.
  EndThread();
  cursorStream_.Reset();
  videoSource_.Reset();
  muxerStream_.Reset();
  codecHeader_.reset();
  latestSample_.Free();
}

HRESULT CCursorCapture::InnerQueryInterface(REFIID iid, void** out) noexcept {
  if (SameGuid(iid, IID_IEncodeFilter)) return AnswerInterface(static_cast<IEncodeFilter*>(this), out);
  if (SameGuid(iid, IID_ICaptureStreamEx)) return AnswerInterface(static_cast<ICaptureStreamEx*>(this), out);
  if (SameGuid(iid, IID_ICaptureStreamPushFrameHandler)) {
    return AnswerInterface(static_cast<ICaptureStreamPushFrameHandler*>(this), out);
  }
  if (SameGuid(iid, IID_ICaptureStreamControl)) return AnswerInterface(static_cast<ICaptureStreamControl*>(this), out);
  return CUnknown::InnerQueryInterface(iid, out);
}

// ---- Filter face -------------------------------------------------------------

HRESULT CCursorCapture::SetSource(ICaptureStreamEx* source) noexcept {
  if (!source) return E_FAIL;
  StreamInfo info{};
  if (source->GetInfo(&info) != S_OK) return E_FAIL;
  if (info.streamType == kStreamTypeExtraData && info.fourcc == fourcc::kMouse) {
    cursorStream_ = ComPtr<ICaptureStreamEx>(source);
    return S_OK;
  }
  if (info.streamType == kStreamTypeVideo) {
    videoSource_ = ComPtr<ICaptureStreamEx>(source);
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CCursorCapture::SetMuxerStream(IMuxerStream* stream) noexcept {
  muxerStream_ = ComPtr<IMuxerStream>(stream);
  return S_OK;
}

HRESULT CCursorCapture::Init() noexcept {
  timeLine_.SetStart(0);
  // A worker that already runs has signalled its readiness before.
  if (!StartThreadAndAwaitReady() && ThreadState() != kRunning) {
    adapters::Log(KELVO_TEXT("[CCursorCapture]Error!!!Cursor worker could not be started"));
    return E_FAIL;
  }
  if (cursorStream_) cursorStream_->Start();
  if (videoSource_) videoSource_->Start();
  if (!codecHeader_) codecHeader_.reset(new (std::nothrow) CodecHeader{});
  if (!codecHeader_) return E_FAIL;
  *codecHeader_ = CodecHeader{};
  codecHeader_->streamId = streamId_;
  return S_OK;
}

HRESULT CCursorCapture::Start() noexcept {
  // Before the go signal: a sample the worker takes at once is written
  // with a time on this line, never one counted from the clock's zero.
  StartTimeLine();
  SignalGo();
  return S_OK;
}

// The video filter before this stream in the table starts first, and its
// worker may take a frame through this stream before Start comes here: the
// time line then begins with that frame instead of at the clock's zero.
uint64_t CCursorCapture::StartTimeLine() noexcept { return timeLine_.StartOnce(runtime::GetNanoTime()); }

HRESULT CCursorCapture::Stop() noexcept {
  PassControlTo(cursorStream_.Get(), control::kStopDelivering, nullptr);
  Abort();
  WakeForStop();  // a worker that never got the go signal ends too
  Join();
  cursorStream_.Reset();
  return S_OK;
}

HRESULT CCursorCapture::Abort() noexcept {
  RequestStop();
  return S_OK;
}

HRESULT CCursorCapture::GetSettings(SettingsHead* settings) noexcept {
  if (!settings) return E_FAIL;
  *settings = settingsHead_;
  return S_OK;
}

HRESULT CCursorCapture::GetCodecHeader(CodecHeader** header) noexcept {
  if (!header) return E_FAIL;
  *header = codecHeader_.get();
  return S_OK;
}

HRESULT CCursorCapture::SetStreamId(int32_t streamId) noexcept {
  streamId_ = streamId;
  return S_OK;
}

HRESULT CCursorCapture::GetStreamId(int32_t* streamId) noexcept {
  if (!streamId) return E_FAIL;
  *streamId = streamId_;
  return S_OK;
}

// Slots this class does not use: S_OK, nothing written.
HRESULT CCursorCapture::GetSource(ICaptureStreamEx** /*source*/) noexcept { return S_OK; }
HRESULT CCursorCapture::SetSettings(const SettingsHead* /*settings*/) noexcept { return S_OK; }
HRESULT CCursorCapture::SetMuxerType(int32_t /*muxerType*/) noexcept { return S_OK; }
HRESULT CCursorCapture::GetMuxerType(int32_t* /*muxerType*/) noexcept { return S_OK; }
HRESULT CCursorCapture::Pause() noexcept {
  timeLine_.Pause(runtime::GetNanoTime());
  return S_OK;
}

HRESULT CCursorCapture::Resume() noexcept {
  timeLine_.Resume(runtime::GetNanoTime());
  return S_OK;
}

HRESULT CCursorCapture::Control(uint32_t command, void* data) noexcept {
  return PassControlTo(videoSource_.Get(), command, data);
}

// ---- Worker ------------------------------------------------------------------

void CCursorCapture::Run() {
  SignalReadyAndWaitForGo();
  while (!StopRequested()) {
    ICaptureStreamEx* stream = cursorStream_.Get();
    if (!stream) return;
    SampleRecord* sample = nullptr;
    if (stream->GetSample(&sample) != S_OK) {
      stream->ReleaseSample(sample);  // the cursor stream has ended
      return;
    }
    if (sample) {
      CSingleLock lock(&sampleLock_);
      latestSample_.Take(*sample);
    }
    stream->ReleaseSample(sample);  // the stream's GetSample paces the loop
  }
}

void CCursorCapture::WriteCursorSample(int64_t timeStamp) noexcept {
  CSingleLock lock(&sampleLock_);
  latestSample_.WriteTo(muxerStream_.Get(), timeStamp);
}

// ---- Stream face -------------------------------------------------------------

HRESULT CCursorCapture::GetSample(SampleRecord** sample) noexcept {
  if (!videoSource_) return E_FAIL;
  if (timeLine_.Start() == 0) StartTimeLine();
  const int64_t timeStamp = timeLine_.StampAt(runtime::GetNanoTime());
  videoSource_->GetSample(sample);  // its result is the video filter's business
  WriteCursorSample(timeStamp);
  return S_OK;
}

HRESULT CCursorCapture::ReleaseSample(SampleRecord* sample) noexcept {
  if (!videoSource_) return E_FAIL;
  return videoSource_->ReleaseSample(sample);
}

HRESULT CCursorCapture::GetInfo(StreamInfo* info) noexcept {
  if (!videoSource_) return E_FAIL;
  return videoSource_->GetInfo(info);
}

// ---- Push-frame face ---------------------------------------------------------

HRESULT CCursorCapture::EnablePushMode() noexcept { return S_OK; }

HRESULT CCursorCapture::PushFrame(SampleRecord* frame) noexcept {
  if (!frame) return E_FAIL;
  WriteCursorSample(frame->presentationTime);
  return S_OK;
}

HRESULT CCursorCapture::SetNextHandler(ICaptureStreamPushFrameHandler* /*next*/) noexcept { return S_OK; }

}  // namespace kelvo::sources
