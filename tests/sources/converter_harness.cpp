/*
 * Builds a converter source on a host stream double and takes frames from it under a time limit.
 * The constructor completes the whole set-up, so TakeWithin can be called at once, and stream_
 * then keeps the source alive.
 */
#include "converter_harness.h"

#include <chrono>
#include <future>
#include <thread>

#include "kelvo/identifiers.h"

namespace kelvo::test {

ConverterHarness::ConverterHarness(const HostVideoOptions& hostOptions, const ConverterSetup& setup)
    : host_(ComPtr<HostVideoStream>::Adopt(new HostVideoStream(hostOptions))),
      object_(new sources::CColorConverterSourceEx()) {
  // The order of the engine's admission.
  ComPtr<ICaptureStreamEx> first(static_cast<ICaptureStreamEx*>(object_));
  // object_ is a plain pointer, so first holds the source during these calls.
  int32_t takeMode = setup.takeMode;
  object_->Control(control::kTakeMode, &takeMode);
  if (setup.crop) object_->SetCropRect(&*setup.crop);
  object_->SetOutputSize(setup.outputWidth, setup.outputHeight);
  object_->AttachSource(host_.Get());
  object_->SetTargetFourcc(fourcc::kYV12);
  object_->GetOutputStream(stream_.ReleaseAndGetAddressOf());
}

ConverterHarness::~ConverterHarness() { stream_.Reset(); }

std::optional<ConverterHarness::Taken> ConverterHarness::TakeWithin(int milliseconds) {
  ICaptureStreamEx* stream = stream_.Get();
  auto taking = std::async(std::launch::async, [stream] {
    Taken taken;
    SampleRecord* sample = nullptr;
    taken.result = stream->GetSample(&sample);
    if (taken.result == S_OK && sample) {
      taken.frame = true;
      taken.address = sample;
      taken.picture = YuvOfFrame(*sample);
    }
    // Runs after a failed GetSample too, then with a null sample.
    stream->ReleaseSample(sample);
    return taken;
  });
  if (taking.wait_for(std::chrono::milliseconds(milliseconds)) == std::future_status::ready) return taking.get();
  // The thread uses the stream's plain pointer and must end before this returns; the stop command
  // unblocks GetSample so that the wait can finish.
  object_->Control(control::kStopDelivering, nullptr);
  taking.wait();
  return std::nullopt;
}

}  // namespace kelvo::test
