// A host capture stream that journals the control commands it receives,
// with switches for each optional interface and for failing calls.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"

namespace kelvo::testing {

// One recorded Control call. Only the field named for its command is filled from the payload, so
// read command first: a frameRate of 0 may just mean that the call was about something else.
struct ControlCall {
  uint32_t command;
  uint32_t fourcc = 0;   // kPixelFormat
  double frameRate = 0;  // kFrameRate
  CropRect rect{};       // kCaptureRect
  // The pointer as it was passed. What it pointed at may be gone once the call has returned, so
  // compare it but do not read through it.
  const void* data = nullptr;
};

class JournalHostStream final : public ICaptureStreamEx,
                                public ICaptureStreamControl,
                                public ICaptureStreamProperty,
                                public IFramePushSource {
 public:
  // The defaults describe a 1920x1080 YV12 video stream with control and property but without
  // push. Tests name only what differs, and designated initializers must follow the order of these
  // fields, so moving a field breaks such tests.
  struct Options {
    int32_t streamType = kStreamTypeVideo;
    uint32_t fourcc = fourcc::kYV12;
    int32_t width = 1920;
    int32_t height = 1080;
    int32_t streamId = 0;
    bool hasControl = true;
    bool hasProperty = true;
    bool hasPush = false;
    HRESULT initResult = S_OK;
    HRESULT infoResult = S_OK;
  };

  explicit JournalHostStream(Options options) : options_(options) {}

  HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG AddRef() noexcept override { return static_cast<ULONG>(++references); }
  ULONG Release() noexcept override { return static_cast<ULONG>(--references); }

  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override { return S_OK; }
  HRESULT GetSample(SampleRecord** sample) noexcept override {
    *sample = nullptr;
    return S_OK;
  }
  HRESULT ReleaseSample(SampleRecord*) noexcept override { return S_OK; }
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  HRESULT Control(uint32_t command, void* data) noexcept override;
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept override;
  HRESULT RegisterHandler(ICaptureStreamPushFrameHandler* handler) noexcept override;

  // Commands in the order they came.
  std::vector<ControlCall> controls;
  std::vector<uint32_t> Commands() const;
  // Handlers given to RegisterHandler (null for a withdrawal).
  std::vector<ICaptureStreamPushFrameHandler*> registrations;
  int initCalls = 0;
  // Starts at one for the test's own hold. Release never deletes the object, so its creator owns
  // it and must keep it alive while the engine holds a reference.
  std::atomic<int> references{1};

 private:
  Options options_;
};

}  // namespace kelvo::testing
