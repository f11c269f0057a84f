/*
 * Gives stream doubles their common behaviour: Init and Start count calls and return preset
 * results, GetInfo copies out the configured info, and Control logs commands. The log is guarded
 * by the mutex and the counters are atomic, but the presets are plain fields, so they must be set
 * before another thread uses the stream.
 */
#include "streams/stream_double_base.h"

#include "kelvo/identifiers.h"

namespace kelvo::test {

void* StreamDoubleBase::FindInterface(REFIID iid) noexcept {
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_ICaptureStreamEx)) return static_cast<ICaptureStreamEx*>(this);
  // When control is switched off this falls through to null, just as for an unknown interface.
  if (SameGuid(iid, IID_ICaptureStreamControl) && answersControl_) return static_cast<ICaptureStreamControl*>(this);
  if (SameGuid(iid, IID_ICaptureStreamProperty)) return static_cast<ICaptureStreamProperty*>(this);
  return nullptr;
}

HRESULT StreamDoubleBase::Init() noexcept {
  ++initCalls_;
  return initResult_;
}

HRESULT StreamDoubleBase::Start() noexcept {
  ++startCalls_;
  return startResult_;
}

HRESULT StreamDoubleBase::GetInfo(StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  *info = info_;
  return S_OK;
}

void StreamDoubleBase::SetVideoSize(int32_t width, int32_t height) noexcept {
  info_.streamType = kStreamTypeVideo;
  info_.width = width;
  info_.height = height;
}

void StreamDoubleBase::SetAudioValues(int32_t first, int32_t second) noexcept {
  info_.streamType = kStreamTypeAudio;
  info_.audioValue1 = first;
  info_.audioValue2 = second;
}

HRESULT StreamDoubleBase::Control(uint32_t command, void*) noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    controlCommands_.push_back(command);
  }
  // Runs after the lock is released, so an override can call ControlCommands without deadlocking
  // and finds this command already logged.
  if (command == control::kStopDelivering) OnStopDelivering();
  return S_OK;
}

HRESULT StreamDoubleBase::GetProperty(uint32_t id, StreamProperty* buffer) noexcept {
  if (!buffer) return E_POINTER;
  if (id != kPropertyStreamId) return E_FAIL;
  buffer->streamId = streamId_;
  return S_OK;
}

std::vector<uint32_t> StreamDoubleBase::ControlCommands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return controlCommands_;
}

}  // namespace kelvo::test
