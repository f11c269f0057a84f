// The writer process of the crash test: it records a real-time file and
// reports each packet it has handed to the muxer, until the test kills it.
// Starting and killing it is the platform's part; what it writes is shared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "media_fixture.h"

namespace muxer_test {

inline constexpr int kCrashFrames = 180;  // 6 s at 30 fps: more than the writer lives
inline constexpr int kCrashSampleRate = 48000;
inline constexpr int kCrashAacPackets = 282;

// What the writer reports after each packet it has handed to the muxer.
struct Written {
  int32_t stream;
  int64_t end;  // presentation time + duration, 100-ns units
};

// Folds a report into the end written so far per stream.
inline void Fold(const Written& report, int64_t written[2]) {
  if (report.stream == 0 || report.stream == 1) written[report.stream] = report.end;
}

// Writes both streams to a new muxer of the type at path in time order, at
// the pace of the clock, calling report after each packet. Returns only on
// a failure (the step's number, 2 to 5) or when the media runs out (6).
int WriteUntilEnded(int32_t type, const std::string& path, const H264Stream& video, const AacStream& aac,
                    const std::function<bool(const Written&)>& report);

class CrashWriter {
 public:
  // Starts a writer process for the type and path; scratch holds what the
  // two processes share besides the file.
  CrashWriter(int32_t type, const std::filesystem::path& path, const std::filesystem::path& scratch);
  ~CrashWriter();  // a writer still running is killed
  CrashWriter(const CrashWriter&) = delete;
  CrashWriter& operator=(const CrashWriter&) = delete;

  bool started() const;
  // Waits for the writer's next reports and folds them into written; false
  // when the writer has ended on its own or makes no progress.
  bool Progress(int64_t written[2]);
  // Kills the writer without warning, waits for its end and folds in what
  // it reported before; false when it did not end by the kill.
  bool Kill(int64_t written[2]);

 private:
  struct Process;
  std::unique_ptr<Process> process_;
};

}  // namespace muxer_test
