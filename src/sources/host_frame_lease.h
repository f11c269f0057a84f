// One host frame between the host's GetSample and ReleaseSample: the frame
// is given back exactly once, at Release or when the lease ends.
#pragma once

#include "kelvo/interfaces.h"

namespace kelvo::sources {

class HostFrameLease {
 public:
  explicit HostFrameLease(ICaptureStreamEx* host) noexcept : host_(host) {
    if (host_ && FAILED(host_->GetSample(&frame_))) failed_ = true;
  }
  ~HostFrameLease() { Release(); }
  HostFrameLease(const HostFrameLease&) = delete;
  HostFrameLease& operator=(const HostFrameLease&) = delete;

  // The frame, or null when the host gave none (or failed).
  const FrameRecord* Frame() const noexcept { return failed_ ? nullptr : frame_; }

  void Release() noexcept {
    if (!host_) return;
    host_->ReleaseSample(frame_);
    host_ = nullptr;
  }

 private:
  ICaptureStreamEx* host_;
  FrameRecord* frame_ = nullptr;
  bool failed_ = false;
};

}  // namespace kelvo::sources
