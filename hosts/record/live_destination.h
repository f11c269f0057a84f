// The recorder's view of a live output: -o names an rtmp:// or srt://
// address or a local .m3u8 playlist, and --also-record a local file made
// beside it. Only local files get the output-path checks; an address is
// shown and reported with its credentials masked.
#pragma once

#include <optional>
#include <string>

#include "record_options.h"
#include "recording_summary.h"

namespace kelvo::record {

// Whether -o is a live output (an address or a playlist).
bool IsLiveOutput(const RecordOptions& options);
// Whether -o is a network address (RTMP, SRT).
bool IsNetworkOutput(const RecordOptions& options);
// -o as it may be shown: credentials masked.
std::string ShownOutput(const RecordOptions& options);
// The path the muxer is made for: the --also-record file beside a live
// output, else -o.
std::string MuxerPath(const RecordOptions& options);
// The local file that can be read back when the recording ends: the
// --also-record file, the playlist or -o; empty for a network output alone.
std::string LocalRecording(const RecordOptions& options);
// -o (unless an address) and --also-record as absolute paths.
void MakeLocalPathsAbsolute(RecordOptions& options);
// The path the engine's log is named after ("<base>.log"): the local
// recording, or "kelvo-live" in the current folder for an address alone.
std::string LogBase(const RecordOptions& options);
// Why a local file of the recording cannot be written (see OutputProblem).
std::optional<std::string> LocalOutputProblem(const RecordOptions& options);
// The command-line rules of live output, applied by ParseCommandLine:
// the scheme allowlist, --also-record, the muxer type and the data streams.
// Returns the refusal, or nothing. cursorGiven: --cursor was on the command line.
std::optional<std::string> CheckLiveOutput(RecordOptions& options, std::optional<int32_t> format, bool cursorGiven);
// The summary after the recording: the local file read back (the
// --also-record file beside a live output), and where it went live, masked.
// liveFailed: the live output ended before the recording did.
std::string LiveRecordingSummary(const RecordOptions& options, const RecordingTotals& totals, bool liveFailed);

}  // namespace kelvo::record
