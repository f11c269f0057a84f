// What kelvo-record's exit status means.
#pragma once

namespace kelvo::record {

inline constexpr int kExitOk = 0;
// A bad command line; nothing was started.
inline constexpr int kExitUsage = 2;
// Something outside the engine is missing: the display, a writable output, the engine library.
inline constexpr int kExitEnvironment = 3;
// The engine refused a stream or the start of the recording.
inline constexpr int kExitEngineRefused = 4;
// The recording failed while it ran: a write failed or a stream did not record.
inline constexpr int kExitRecordingFailed = 5;
// Ctrl-C or SIGTERM came before the recording began; nothing was written.
inline constexpr int kExitInterrupted = 130;

}  // namespace kelvo::record
