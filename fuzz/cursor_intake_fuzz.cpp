// Cursor samples come from the host's "mice" stream: a record with a shape
// count and the address of the shape bytes. The cursor capture takes each
// into its own copy on its worker and writes the copy out per video frame;
// here every written sample goes on to the sidecar line, as in the muxer,
// which reads its record and shape. A count that no host buffer can back
// must be refused by the intake, not followed.
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "com/module_state.h"
#include "cursor_payload.h"
#include "data_sample_json.h"
#include "fuzz_input.h"
#include "fuzz_require.h"
#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"
#include "sources/cursor_capture.h"

using namespace kelvo;

namespace {

// The host's cursor stream: hands out the samples one at a time, each when
// the driver lets it, and ends after the last.
class HostCursorStream final : public ICaptureStreamEx {
 public:
  explicit HostCursorStream(std::vector<std::vector<uint8_t>> payloads) : payloads_(std::move(payloads)) {
    records_.resize(payloads_.size());
    for (size_t i = 0; i < payloads_.size(); ++i) {
      records_[i].data.payload = payloads_[i].data();
      records_[i].data.length = static_cast<int32_t>(payloads_[i].size());
      records_[i].presentationTime = -1;
      records_[i].decodeTime = -1;
    }
  }

  HRESULT QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return 2; }
  ULONG Release() noexcept override { return 1; }
  HRESULT Init() noexcept override { return S_OK; }
  HRESULT Start() noexcept override { return S_OK; }
  HRESULT GetInfo(StreamInfo* info) noexcept override {
    *info = StreamInfo{};
    info->streamType = kStreamTypeExtraData;
    info->fourcc = fourcc::kMouse;
    return S_OK;
  }
  HRESULT GetSample(SampleRecord** sample) noexcept override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return allowed_ > handed_; });
    *sample = nullptr;
    if (handed_ >= records_.size()) return E_FAIL;
    *sample = &records_[handed_++];
    return S_OK;
  }
  HRESULT ReleaseSample(SampleRecord*) noexcept override {
    std::lock_guard lock(mutex_);
    ++released_;  // once per GetSample, the last one included
    changed_.notify_all();
    return S_OK;
  }

  // Lets the next sample out (or the end) and waits until it is given back.
  void Deliver() {
    std::unique_lock lock(mutex_);
    const size_t target = ++allowed_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ >= target; });
  }

 private:
  std::vector<std::vector<uint8_t>> payloads_;
  std::vector<SampleRecord> records_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t allowed_ = 0;
  size_t handed_ = 0;
  size_t released_ = 0;
};

// The muxer's side: each sample becomes its sidecar line.
class SidecarMuxerStream final : public IMuxerStream {
 public:
  HRESULT QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return 2; }
  ULONG Release() noexcept override { return 1; }
  HRESULT WriteSample(SampleRecord* sample, int64_t) noexcept override {
    const broker::mux::DataStreamLabel label{0, fourcc::kMouse, 0};
    FUZZ_REQUIRE(!broker::mux::DataSampleLine(label, *sample).empty());
    return S_OK;
  }
  HRESULT SetCodecHeader(const CodecHeader*) noexcept override { return S_OK; }
};

}  // namespace

// What the engine library does when it is loaded: the clock's frequency.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  com::OnProcessAttach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const size_t count = 1 + input.Take<uint8_t>() % 4;
  std::vector<std::vector<uint8_t>> payloads;
  for (size_t i = 0; i < count; ++i) payloads.push_back(fuzz::MakeCursorPayload(input));

  HostCursorStream host(std::move(payloads));
  SidecarMuxerStream muxer;
  auto* capture = new sources::CCursorCapture();
  IEncodeFilter* filter = capture;
  filter->AddRef();
  filter->SetSource(&host);
  filter->SetMuxerStream(&muxer);
  filter->Init();
  filter->Start();
  SampleRecord frame{};
  for (size_t i = 0; i < count; ++i) {
    host.Deliver();
    frame.presentationTime = static_cast<int64_t>(i) * 333333;
    static_cast<ICaptureStreamPushFrameHandler*>(capture)->PushFrame(&frame);
  }
  host.Deliver();  // the end of the stream
  filter->Stop();
  filter->Release();
  return 0;
}
