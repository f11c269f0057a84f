// CCursorCapture: records the mouse cursor as a stream of its own, once per
// video frame. Three faces: an encoding filter for the engine, a capture
// stream between the video source and the video filter (each frame taken
// writes the newest cursor state stamped with the time of taking), and a
// push-frame handler (each pushed frame writes it with the frame's time).
// Its worker keeps a private copy of the host's newest cursor sample.
#pragma once

#include <cstdint>
#include <memory>

#include "com/unknown.h"
#include "common/com_ptr.h"
#include "kelvo/interfaces.h"
#include "platform/critical_section.h"
#include "runtime/base_thread.h"
#include "runtime/pausable_time_line.h"
#include "sources/cursor_sample_copy.h"

namespace kelvo::sources {

class CCursorCapture : public scombase::CUnknown,
                       public IEncodeFilter,
                       public ICaptureStreamEx,
                       public ICaptureStreamPushFrameHandler,
                       public ICaptureStreamControl,
                       public runtime::BaseThread {
 public:
  CCursorCapture();
  ~CCursorCapture() override;

  SCOMBASE_FORWARD_IUNKNOWN
  HRESULT InnerQueryInterface(REFIID iid, void** out) noexcept override;

  // IEncodeFilter; Init and Start serve ICaptureStreamEx as well.
  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  HRESULT Stop() noexcept override;
  // A "mice" stream (type 0) becomes the cursor stream, a video stream
  // (type 2) the video source; anything else is refused.
  HRESULT SetSource(ICaptureStreamEx* source) noexcept override;
  HRESULT GetSource(ICaptureStreamEx** source) noexcept override;
  HRESULT SetMuxerStream(IMuxerStream* stream) noexcept override;
  HRESULT SetSettings(const SettingsHead* settings) noexcept override;
  HRESULT GetSettings(SettingsHead* settings) noexcept override;
  HRESULT SetMuxerType(int32_t muxerType) noexcept override;
  HRESULT GetMuxerType(int32_t* muxerType) noexcept override;
  HRESULT GetCodecHeader(CodecHeader** header) noexcept override;
  HRESULT Pause() noexcept override;
  HRESULT Resume() noexcept override;
  HRESULT SetStreamId(int32_t streamId) noexcept override;
  HRESULT GetStreamId(int32_t* streamId) noexcept override;
  HRESULT Abort() noexcept override;

  // ICaptureStreamEx: the video source's frames, with a cursor sample written per frame.
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;

  // ICaptureStreamPushFrameHandler
  HRESULT EnablePushMode() noexcept override;
  HRESULT PushFrame(SampleRecord* frame) noexcept override;
  HRESULT SetNextHandler(ICaptureStreamPushFrameHandler* next) noexcept override;
  // Commands to the stream face go on to the video source, so that the
  // video filter's stop command reaches it through this stream.
  HRESULT Control(uint32_t command, void* data) noexcept override;

 protected:
  // The worker: takes cursor samples into the private copy.
  void Run() override;

 private:
  void WriteCursorSample(int64_t timeStamp) noexcept;
  // Sets the time line's start once, on Start or the first frame taken
  // before it; the start it has.
  uint64_t StartTimeLine() noexcept;

  ComPtr<ICaptureStreamEx> videoSource_;
  ComPtr<ICaptureStreamEx> cursorStream_;
  ComPtr<IMuxerStream> muxerStream_;
  SettingsHead settingsHead_{};
  platform::CriticalSection sampleLock_;
  CursorSampleCopy latestSample_;  // guarded by sampleLock_
  // Pauses are cut out of the time line, as the video's are.
  runtime::PausableTimeLine timeLine_;
  int32_t streamId_ = 0;
  std::unique_ptr<CodecHeader> codecHeader_;
};

}  // namespace kelvo::sources
