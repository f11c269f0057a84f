// What kelvo-record prints when the recording is closed: the file read
// back (streams, frames, durations, time-stamp regularity, data items)
// and, for video, the frames the rate promised against those written.
#pragma once

#include <string>

#include "record_options.h"

namespace kelvo::record {

struct RecordingTotals {
  double recordedSeconds = 0.0;  // without pauses
  double elapsedSeconds = 0.0;
  int64_t framesDelivered = 0;   // by the video source
};

std::string RecordingSummary(const RecordOptions& options, const RecordingTotals& totals);

}  // namespace kelvo::record
