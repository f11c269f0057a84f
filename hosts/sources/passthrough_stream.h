// A source of already-encoded H.264 for the engine's pass-through set-up
// ('UREG'): reads a file through libavformat (raw Annex B, or any
// container, whose packets are turned into Annex B with in-band parameter
// sets) and pushes each packet to the registered handler at the pace of
// its time stamps. Times are the file's, counted from the first packet the
// engine accepted. Ends at the end of the file.
#pragma once

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>

#include "host_object.h"
#include "host_ref.h"
#include "push_thread.h"

namespace kelvo::host {

class PassthroughStream final : public HostObject<ICaptureStreamEx, ICaptureStreamControl, IFramePushSource> {
 public:
  static Ref<PassthroughStream> Open(const std::string& path, std::string* error);

  bool Finished() const { return finished_; }

  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  HRESULT Control(uint32_t command, void* data) noexcept override;
  HRESULT RegisterHandler(ICaptureStreamPushFrameHandler* handler) noexcept override;

 private:
  struct Demuxer;
  explicit PassthroughStream(std::unique_ptr<Demuxer> demuxer);
  ~PassthroughStream() override;
  void PushLoop(const std::stop_token& stop, const Ref<ICaptureStreamPushFrameHandler>& handler);

  std::unique_ptr<Demuxer> demuxer_;
  std::atomic<bool> finished_{false};
  std::atomic<int64_t> pushed_{0};
  PushThread pusher_;  // last: joined before the members its loop uses go
};

}  // namespace kelvo::host
