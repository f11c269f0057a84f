// One recording from start to end: check the output, load the engine,
// make the sources, hand them to the engine, start, follow the pause
// schedule and the stop conditions while showing the status, stop and
// close, summarise. Every failure becomes a message and an exit status.
#pragma once

#include <cstdio>
#include <string>

#include "record_options.h"

namespace kelvo::record {

class RecordingSession {
 public:
  // logPath: the engine's log file, named in every message about the engine.
  RecordingSession(const RecordOptions& options, std::string logPath, std::FILE* status, std::FILE* summary);
  int Run();

 private:
  int Fail(int exitCode, const std::string& message) const;
  std::string SeeLog() const;

  RecordOptions options_;
  std::string logPath_;
  std::FILE* status_;
  std::FILE* summary_;
};

}  // namespace kelvo::record
