// CCaptureBase: the common part of the encoding filters. It owns the life
// cycle of a filter: its source and muxer stream, its settings, the encoder
// found for the stream's FOURCC with its codec header, the worker thread
// (whose base brings the start hand-shake), and the time line that paused
// time is cut out of. A derived filter supplies the worker body.
//
// Overridable operations:
//   Run               must override: the base's own only does the hand-shake.
//   Init, Start, Stop may override (the video filter does); an override that
//                     keeps the base's behaviour calls the base's operation.
//   Pause, Resume     must not override; extend Resume through OnResuming.
//   OnResuming        may override: moves the filter's own deadlines with
//                     the start time.
//   WakeWaitersOnStop may override, calling the base's: the base wakes a
//                     worker waiting for Resume.
//   the other IEncodeFilter operations and InnerQueryInterface's answers
//   for IEncodeFilter and IUnknown: must not override.
#pragma once

#include <cstdint>
#include <optional>

#include "com/unknown.h"
#include "common/com_ptr.h"
#include "filters/codec_header.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/interfaces.h"
#include "kelvo/records.h"
#include "platform/event.h"
#include "runtime/base_thread.h"
#include "runtime/pausable_time_line.h"

namespace kelvo::filters {

class CCaptureBase : public scombase::CUnknown, public IEncodeFilter, public runtime::BaseThread {
 public:
  SCOMBASE_FORWARD_IUNKNOWN
  // Answers IEncodeFilter and IUnknown.
  HRESULT InnerQueryInterface(REFIID iid, void** out) noexcept override;

  // Starts the source, finds and creates the encoder (a failed hardware
  // encoder falls back to 'C264'), builds the codec header, starts the
  // worker and waits until it is ready. E_FAIL while a worker runs.
  HRESULT Init() noexcept override;
  // Lets the worker go.
  HRESULT Start() noexcept override;
  // Ends the worker, tells the source to stop, rebuilds the codec header
  // and lets go of the source. Encoder and muxer stream stay.
  HRESULT Stop() noexcept override;
  HRESULT SetSource(ICaptureStreamEx* source) noexcept override;
  HRESULT GetSource(ICaptureStreamEx** source) noexcept override;
  HRESULT SetMuxerStream(IMuxerStream* stream) noexcept override;
  HRESULT SetSettings(const SettingsHead* settings) noexcept override;
  HRESULT GetSettings(SettingsHead* settings) noexcept override;
  HRESULT SetMuxerType(int32_t muxerType) noexcept override;
  HRESULT GetMuxerType(int32_t* muxerType) noexcept override;
  // The filter's own record, without a copy; S_FALSE and null when none.
  HRESULT GetCodecHeader(CodecHeader** header) noexcept override;
  HRESULT Pause() noexcept override;
  // Moves the start time forward by the pause before the worker may go on;
  // without a pause to end it changes nothing.
  HRESULT Resume() noexcept override;
  HRESULT SetStreamId(int32_t streamId) noexcept override;
  HRESULT GetStreamId(int32_t* streamId) noexcept override;
  HRESULT Abort() noexcept override;

 protected:
  CCaptureBase() noexcept;
  // Ends the worker first, then frees the header, releases the muxer
  // stream, destroys the encoder and releases the source.
  ~CCaptureBase() override;

  // The start hand-shake only.
  void Run() override;

  // Called by Resume with the pause just measured, after the start time
  // has moved and before the worker sees the paused flag clear.
  virtual void OnResuming(int64_t pauseNs) noexcept;

  // A worker waiting for Resume sees the stop.
  void WakeWaitersOnStop() noexcept override;

  // Waits up to timeoutMs for Resume (or Stop).
  void WaitForResume(uint32_t timeoutMs) noexcept { resumeEvent_.Wait(timeoutMs); }

  // Calls the source's Start; false without a source or on a negative result.
  bool StartSourceStream() noexcept;
  // Frees the codec header and builds it anew from the encoder.
  void RebuildCodecHeader() noexcept;
  // RebuildCodecHeader, then hands the record to the muxer stream.
  void RebuildAndSendCodecHeader() noexcept;
  void WriteToMuxer(SampleRecord* sample, int64_t extra) noexcept;

  ICaptureStreamEx* Source() const noexcept { return source_.Get(); }
  const SettingsHead& Settings() const noexcept { return settings_; }
  const EncoderParams& Params() const noexcept { return params_; }
  const EncoderInfo* Encoder() const noexcept { return encoderInfo_; }
  void* EncoderHandle() const noexcept { return encoderHandle_; }
  const CodecHeader* Header() const noexcept { return codecHeader_.get(); }

  uint64_t StartTime() const noexcept { return timeLine_.Start(); }
  void SetStartTime(uint64_t nanoseconds) noexcept { timeLine_.SetStart(nanoseconds); }
  bool IsPaused() const noexcept { return timeLine_.IsPaused(); }
  int64_t LastPauseLength() const noexcept { return timeLine_.LastPauseLength(); }
  // Time stamps on the filter's time line, paused time cut out.
  int64_t TimeStampAt(uint64_t now) const noexcept { return timeLine_.StampAt(now); }
  std::optional<int64_t> MoveOntoTimeLine(int64_t sourceStamp) const noexcept {
    return timeLine_.MoveStamp(sourceStamp);
  }

 private:
  // Fills the parameter block from the settings head and the stream info;
  // gives the FOURCC to look up.
  uint32_t PrepareParams(const StreamInfo& info) noexcept;
  // Finds and creates the encoder, with the fallback to 'C264'.
  bool CreateStreamEncoder(uint32_t key) noexcept;
  void DestroyStreamEncoder() noexcept;
  void* CreateWithAdjustments(uint32_t key) noexcept;
  HRESULT StartWorker() noexcept;

  ComPtr<ICaptureStreamEx> source_;
  ComPtr<IMuxerStream> muxerStream_;
  CodecHeaderPtr codecHeader_;
  SettingsHead settings_{};
  const EncoderInfo* encoderInfo_ = nullptr;
  void* encoderHandle_ = nullptr;
  int32_t muxerType_ = 0;
  EncoderParams params_{};
  platform::Event resumeEvent_;
  runtime::PausableTimeLine timeLine_;
  int32_t streamId_ = 0;
};

}  // namespace kelvo::filters
