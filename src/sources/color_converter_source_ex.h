// CColorConverterSourceEx: a capture stream in front of a host's video
// stream that converts and rescales every host frame to YV12 of the output
// size on its own worker and hands out one shared output frame under its
// frame lock (held by the consumer from GetSample to ReleaseSample). It
// passes control commands and property queries through to the host.
//
// The engine creates it with new (count 0), configures it through the
// object (SetOutputSize, SetTargetFourcc, ICaptureFilterEx) and takes its
// references through the interfaces.
#pragma once

#include <cstdint>

#include "com/unknown.h"
#include "common/com_ptr.h"
#include "kelvo/interfaces.h"
#include "platform/critical_section.h"
#include "platform/event.h"
#include "runtime/base_thread.h"
#include "sources/frame_converter.h"

namespace kelvo::sources {

class CColorConverterSourceEx : public scombase::CUnknown,
                                public runtime::BaseThread,
                                public ICaptureStreamEx,
                                public ICaptureFilterEx,
                                public IColorConverterFilter,
                                public ICaptureStreamControl,
                                public ICaptureStreamProperty {
 public:
  CColorConverterSourceEx();
  ~CColorConverterSourceEx() override;

  SCOMBASE_FORWARD_IUNKNOWN
  HRESULT InnerQueryInterface(REFIID iid, void** out) noexcept override;

  // The object's own operations, after the inner unknown's destructor.
  virtual HRESULT SetOutputSize(int32_t width, int32_t height) noexcept;
  virtual HRESULT SetTargetFourcc(uint32_t fourcc) noexcept;
  // Write bitmap-kind output bottom-up.
  virtual HRESULT SetTargetFlip(int32_t flip) noexcept;

  // ICaptureStreamEx
  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  // Always returns with the frame lock held; ReleaseSample leaves it.
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;

  // ICaptureFilterEx (reached through the object, never by query)
  HRESULT AttachSource(ICaptureStreamEx* source) noexcept override;
  HRESULT GetOutputStream(ICaptureStreamEx** stream) noexcept override;

  // IColorConverterFilter
  HRESULT SetCropRect(const CropRect* rect) noexcept override;

  // ICaptureStreamControl: 1 stops, 65545 sets the take mode, others go to the host.
  HRESULT Control(uint32_t command, void* data) noexcept override;

  // ICaptureStreamProperty: the host's answer; 1 without a usable host.
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept override;

 protected:
  // The worker: one conversion per request.
  void Run() override;
  // The worker waiting for a request and a consumer waiting in GetSample
  // for a frame see the stop.
  void WakeWaitersOnStop() noexcept override;

 private:
  void ReadHostKind() noexcept;
  // One conversion and, when it produced a frame, the publish step.
  bool ConvertAndPublish() noexcept;
  void StopDelivering() noexcept;

  // Declared so that destruction frees, in this order: the scaler and the
  // frames, the events, the host stream, the frame lock.
  platform::CriticalSection frameLock_;
  ComPtr<ICaptureStreamEx> hostStream_;
  platform::Event requestEvent_;
  platform::Event frameReadyEvent_;
  FrameConverter converter_;

  // Guarded by frameLock_.
  FrameRecord* currentFrame_ = nullptr;
  int32_t stopped_ = 0;

  // Configuration, written before Start; the conversion's part is handed
  // to the converter as it stands then.
  ConversionSettings settings_;
  StreamInfo streamInfo_{};
  uint32_t targetFourcc_;
  int32_t takeMode_ = 1;
};

}  // namespace kelvo::sources
