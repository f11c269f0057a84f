// What kelvo-record prints when the recording is closed: the file read
// back (streams, frames, durations, time-stamp regularity, data items)
// and, for video, the frames the rate promised against those written, with
// the late frames counted as the live status line counts them.
#pragma once

#include <string>
#include <vector>

#include "record_options.h"

namespace kelvo::record {

struct RecordingTotals {
  double recordedSeconds = 0.0;  // without pauses
  double elapsedSeconds = 0.0;
  int64_t framesDelivered = 0;  // by the video source
  int64_t lateFrames = 0;       // counted as the status line counts them
  double maxLateMs = 0.0;
  std::vector<std::string> warnings;  // what went wrong without ending the recording
};

// The summary's line about the video frames.
std::string VideoFramesLine(const RecordOptions& options, const RecordingTotals& totals, int64_t framesWritten);
// The summary's line about the video encoder and what it was asked for.
std::string VideoEncoderLine(const RecordOptions& options);
std::string RecordingSummary(const RecordOptions& options, const RecordingTotals& totals);

}  // namespace kelvo::record
