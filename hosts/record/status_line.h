// The live status of a recording: redrawn in place on a terminal, as
// plain periodic lines when the output is a file or a pipe, nothing with
// --quiet.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvo::record {

struct StatusFigures {
  double elapsedSeconds = 0.0;   // wall clock since the start
  double recordedSeconds = 0.0;  // without pauses
  bool paused = false;
  int64_t frames = 0;  // handed to the engine by the video source
  int64_t lateFrames = 0;
  double maxLateMs = 0.0;
  int64_t fileBytes = 0;
};

// At most kStatusColumns characters: recorded time (and the wall clock
// after a pause), frames, late frames, file size.
inline constexpr size_t kStatusColumns = 79;
std::string FormatStatus(const StatusFigures& figures);
// "late 2 (max 132.4 ms)": the words of the status line and of the summary.
std::string LateFramesText(int64_t lateFrames, double maxLateMs);

class StatusLine {
 public:
  StatusLine(std::FILE* out, bool terminal, bool quiet, double plainIntervalSeconds);
  // Called often; draws when it is time.
  void Update(const StatusFigures& figures);
  // A message between status updates (the terminal line is cleared first).
  void Note(const std::string& message);
  // Clears the terminal line.
  void Finish();

 private:
  std::FILE* out_;
  bool terminal_;
  bool quiet_;
  double interval_;
  double lastShown_ = -1e9;
  bool lineShown_ = false;
};

}  // namespace kelvo::record
