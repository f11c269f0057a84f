/*
 * Encodes a video stream and writes the packets to the muxer. Frames come either from the worker's
 * paced loop, which pulls them from the source, or through PushFrame on the caller's thread; in
 * pass-through mode pushed samples skip the encoder. Both encoding paths queue the input's time
 * before calling Encode, and StampWithOldestPending takes one time off for each packet, so the
 * queue must stay in the order in which inputs reach the encoder. Stop and OnResuming act from
 * outside the loop, through pushLock_ and the atomic deadline.
 */
#include "filters/video_capture_encoder.h"

#include "adapters/encoder_plugin.h"
#include "filters/encoder_codes.h"
#include "filters/frame_pacing.h"
#include "kelvo/identifiers.h"
#include "runtime/clock.h"
#include "runtime/frame.h"

namespace kelvo::filters {

namespace {

constexpr uint32_t kPausedWaitMs = 10;

// The kind is tested before the planar fields are read. The own frame is created with the size in
// these parameters, so a picture of another size would not match its planes.
bool FitsOwnFrame(const SampleRecord& frame, const EncoderParams& params) noexcept {
  return frame.formatKind == kFormatKindPlanar && frame.planar.width == params.video.width &&
         frame.planar.height == params.video.height;
}

void SetTimes(SampleRecord& sample, int64_t timeStamp) noexcept {
  sample.presentationTime = timeStamp;
  sample.decodeTime = timeStamp;
}

}  // namespace

CVideoCaptureEncoder::CVideoCaptureEncoder(VideoFilterMode mode) noexcept
    : passThrough_(mode == VideoFilterMode::kPassThrough ? 1 : 0) {}

CVideoCaptureEncoder::~CVideoCaptureEncoder() {
  // The worker uses the own frame and the pending times, so it has to end before they are
  // released.
  EndThread();
  ownFrame_.reset();
  pendingTimes_.clear();
}

HRESULT CVideoCaptureEncoder::InnerQueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (SameGuid(iid, IID_ICaptureStreamPushFrameHandler)) {
    return AnswerInterface(static_cast<ICaptureStreamPushFrameHandler*>(this), out);
  }
  return CCaptureBase::InnerQueryInterface(iid, out);
}

// ---- IEncodeFilter ---------------------------------------------------------------

HRESULT CVideoCaptureEncoder::Init() noexcept {
  if (initialised_) return S_OK;
  if (passThrough_) {
    if (!StartSourceStream()) return E_FAIL;
    initialised_ = 1;
    RebuildCodecHeader();
    return S_OK;
  }
  // kVideoInitFailed is S_FALSE, which the SUCCEEDED macro accepts, so a caller has to compare
  // with S_OK to notice the failure.
  if (CCaptureBase::Init() != S_OK) return kVideoInitFailed;
  if (!ownFrame_) ownFrame_.reset(CreateOwnFrame(Params().video.width, Params().video.height));
  // Without a frame of the encoder's size there is nothing to feed it; the
  // worker then ends as soon as it is let go.
  if (!ownFrame_) return kVideoInitFailed;
  initialised_ = 1;
  return S_OK;
}

HRESULT CVideoCaptureEncoder::Start() noexcept {
  CCaptureBase::Start();
  // In encoding mode Run sets this flag; pass-through has no worker, and PushFrame would refuse
  // every sample without it.
  if (passThrough_) started_.store(1);
  return S_OK;
}

HRESULT CVideoCaptureEncoder::Stop() noexcept {
  CCaptureBase::Stop();
  {
    // Waits for a push in progress to finish. Later pushes see stopped_ and return E_FAIL, so none
    // reaches the encoder during or after the drain.
    CSingleLock lock(&pushLock_);
    stopped_ = 1;
    // A pushed recording has no worker loop to drain the encoder at its end.
    if (pushMode_.load() && !passThrough_ && initialised_ && started_.load()) DrainEncoder();
  }
  nextHandler_.Reset();
  return S_OK;
}

void CVideoCaptureEncoder::OnResuming(int64_t pauseNs) noexcept {
  // Without this shift the loop would take the length of the pause for lateness and hurry the next
  // frames.
  nextDeadline_.fetch_add(static_cast<uint64_t>(pauseNs));
}

// ---- Push-frame handler ----------------------------------------------------------

HRESULT CVideoCaptureEncoder::EnablePushMode() noexcept {
  pushMode_.store(1);
  return S_OK;
}

HRESULT CVideoCaptureEncoder::SetNextHandler(ICaptureStreamPushFrameHandler* next) noexcept {
  nextHandler_ = ComPtr<ICaptureStreamPushFrameHandler>(next);
  return S_OK;
}

HRESULT CVideoCaptureEncoder::PushFrame(SampleRecord* frame) noexcept {
  CSingleLock lock(&pushLock_);
  if (!started_.load() || stopped_) return E_FAIL;
  // A frame pushed during a pause is dropped yet reported as taken. This test precedes the null
  // check, so a null frame gets S_OK here too.
  if (IsPaused()) return S_OK;
  if (!frame) return E_POINTER;
  if (passThrough_) {
    WriteToMuxer(frame, 0);
    return S_OK;
  }
  const int64_t timeStamp = TimeStampAt(runtime::GetNanoTime());
  SetTimes(*frame, timeStamp);
  // Queued before Encode, because the encoder may answer at once with the packet that takes this
  // time.
  pendingTimes_.push_back(timeStamp);
  if (nextHandler_) nextHandler_->PushFrame(frame);
  if (SampleRecord* packet = Encode(frame)) WritePacket(packet);
  return S_OK;
}

// ---- Worker ---------------------------------------------------------------------

void CVideoCaptureEncoder::Run() {
  SignalReadyAndWaitForGo();
  SetStartTime(runtime::GetNanoTime());
  // Set before the push-mode return below: there the worker only fixes the start time and ends,
  // and PushFrame accepts frames from now on.
  started_.store(1);
  if (pushMode_.load() || !ownFrame_) return;
  RunFrameLoop();
  DrainEncoder();
}

bool CVideoCaptureEncoder::WaitWhilePaused() noexcept {
  while (IsPaused()) {
    if (StopRequested()) return false;
    WaitForResume(kPausedWaitMs);
  }
  return true;
}

// At 30 frames per second the interval is 33333333 ns. If a frame ends 10000000 ns past the next
// deadline, that deadline moves on by 10000000 and the step shrinks to 23333333, so the deadline
// after it is back on the grid; the shortened frame gets duration 233333.
void CVideoCaptureEncoder::RunFrameLoop() noexcept {
  nextDeadline_.store(StartTime());
  const int64_t interval = FrameIntervalNs(Params().video.frameRate);
  int64_t step = interval;
  bool first = true;
  const bool direct = IsDirectInputEncoder(Params().video.fourcc);
  ICaptureStreamEx* source = Source();
  for (;;) {
    if (!WaitWhilePaused() || StopRequested()) return;
    runtime::SleepUntil(nextDeadline_.load());
    const uint64_t now = runtime::GetNanoTime();
    SampleRecord* frame = nullptr;
    source->GetSample(&frame);
    if (!frame) {
      // Ask again one whole interval from now.
      nextDeadline_.store(now + static_cast<uint64_t>(interval));
      // The release follows GetSample even when no frame came. No time was queued, so packets and
      // times stay matched.
      source->ReleaseSample(nullptr);
      continue;
    }
    // The flag survives empty answers, so the first frame that really arrives gets time 0.
    const int64_t timeStamp = first ? 0 : TimeStampAt(now);
    first = false;
    SetTimes(*ownFrame_, timeStamp);
    pendingTimes_.push_back(timeStamp);
    ownFrame_->duration = FrameDurationOf(step);
    nextDeadline_.fetch_add(static_cast<uint64_t>(step));

    SampleRecord* packet = direct ? EncodeDirect(frame) : EncodeCopy(frame);

    const uint64_t deadline = nextDeadline_.load();
    // The unsigned difference wraps while the deadline is still ahead, and the cast turns it into
    // a negative lateness. Writing the packet comes later and is not part of this measurement.
    const auto late = static_cast<int64_t>(runtime::GetNanoTime() - deadline);
    const PacingStep next = ApplyLateness(deadline, late, interval);
    // As a difference, so that a Resume meanwhile keeps its shift.
    nextDeadline_.fetch_add(next.nextDeadline - deadline);
    step = next.step;
    if (packet) WritePacket(packet);
  }
}

SampleRecord* CVideoCaptureEncoder::EncodeCopy(SampleRecord* frame) noexcept {
  // A frame of another kind or size leaves the last picture in place.
  if (FitsOwnFrame(*frame, Params())) runtime::CopyFrame(ownFrame_.get(), frame, 0);
  // The picture is already copied, so the source gets its frame back before the encoding starts.
  Source()->ReleaseSample(frame);
  return Encode(ownFrame_.get());
}

SampleRecord* CVideoCaptureEncoder::EncodeDirect(SampleRecord* frame) noexcept {
  SetTimes(*frame, ownFrame_->presentationTime);
  frame->duration = ownFrame_->duration;
  SampleRecord* packet = Encode(frame);
  // Released only after Encode, which reads the source's own frame here.
  Source()->ReleaseSample(frame);
  return packet;
}

SampleRecord* CVideoCaptureEncoder::Encode(SampleRecord* input) noexcept {
  SampleRecord* packet = nullptr;
  // The call's result is not looked at: packet stays null unless the encoder sets it, and callers
  // take null as nothing to write.
  adapters::EncodeSample(*Encoder(), EncoderHandle(), input, &packet, nullptr);
  return packet;
}

// ---- Packets ----------------------------------------------------------------------

void CVideoCaptureEncoder::StampWithOldestPending(SampleRecord* packet) noexcept {
  // Packets match inputs by order alone: the oldest waiting input's time.
  if (!pendingTimes_.empty()) {
    SetTimes(*packet, pendingTimes_.front());
    pendingTimes_.pop_front();
  }
  packet->duration = 0;
}

void CVideoCaptureEncoder::WritePacket(SampleRecord* packet) noexcept {
  // Repeated for each packet as long as the header lacks either blob, and done before the packet
  // is written.
  if (!IsCodecHeaderComplete(Header())) RebuildAndSendCodecHeader();
  StampWithOldestPending(packet);
  WriteToMuxer(packet, 0);
}

// Needs the own frame: Run checks it and Stop checks initialised_. With three times pending and
// three packets held back, passes one to three write them and the fourth ends the loop. A packet
// that comes when no time is pending is not written.
void CVideoCaptureEncoder::DrainEncoder() noexcept {
  const uint32_t code = Params().video.fourcc;
  if (!DrainsAtEndOfStream(code)) return;
  for (int pass = 0; pass < kMaxDrainPasses; ++pass) {
    SampleRecord* input = nullptr;
    if (code == fourcc::kSoftwareH264) {
      ownFrame_->duration = kDrainInputDuration;
      input = ownFrame_.get();
    }
    SampleRecord* packet = Encode(input);
    if (!packet || pendingTimes_.empty()) return;
    StampWithOldestPending(packet);
    WriteToMuxer(packet, 0);
  }
}

}  // namespace kelvo::filters
