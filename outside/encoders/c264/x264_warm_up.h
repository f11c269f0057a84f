// Readying a libx264 encoder before the recording's clock starts.
//
// libx264 allocates its frames, starts using each frame thread and runs its
// first rate-control and look-ahead passes only as pictures arrive: at
// 1920x1080 the first few dozen encode calls take two to three frame
// intervals each, and a paced recording falls behind for half a second.
// Warming up feeds the encoder plain grey pictures with negative time stamps
// until every frame thread has encoded one and the look-ahead is full; the
// packets of those pictures must not be handed out (their time stamps say
// which they are), and the first real picture must be forced to an IDR.
#pragma once

// clang-format off
#include <cstdint>  // x264.h needs the fixed-width types first
#include <x264.h>
// clang-format on

namespace kelvo::encoders {

// Time stamps below this belong to warm-up pictures.
inline constexpr int64_t kFirstRealPts = 0;

// Feeds the warm-up pictures to an encoder just opened with these
// parameters; the number fed, fewer when libx264 failed or no picture could
// be allocated. Either way the rules above hold for what follows.
int WarmUpX264(x264_t* encoder, const x264_param_t& params) noexcept;

}  // namespace kelvo::encoders
