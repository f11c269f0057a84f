// The three video set-ups chosen by the settings FOURCC: the hardware push
// path ('VT64', 'VTHW'), the GPU probe ('HWEC') and the pass-through path
// ('UREG').
#pragma once

#include "common/com_ptr.h"
#include "kelvo/interfaces.h"

namespace kelvo::engine {

// The source pushes frames straight into a hardware-encoding video filter.
// Gives the initialised, registered filter, or null; then the settings
// FOURCC is 'C264' unless the source's Init failed.
ComPtr<IEncodeFilter> TryHardwarePush(ICaptureStreamEx* source, ICaptureStreamControl* control,
                                      CaptureSettings& settings) noexcept;

// Writes the encoder FOURCC that the GPU capability library picks;
// true when it is a hardware one.
bool ProbeGpuEncoder(CaptureSettings& settings) noexcept;

// The source pushes already-encoded samples that the filter writes
// unchanged. Null when the source lacks the push or control interface.
ComPtr<IEncodeFilter> SetUpPassThrough(ICaptureStreamEx* source, CaptureSettings& settings) noexcept;

}  // namespace kelvo::engine
