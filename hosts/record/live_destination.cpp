/*
 * Sorts out where a recording goes when its output may be a live target, a local file or both. The
 * protocol is derived from the output text on each call, not stored, so the helpers stay in step
 * with the options. CheckLiveOutput settles the container type and cursor setting in the options,
 * while the other helpers derive paths, check for existing files and word the closing summary.
 */
#include "live_destination.h"

#include <cstdio>

#include "host_system.h"
#include "kelvo/identifiers.h"
#include "kelvo/segment_names.h"
#include "live_target.h"
#include "output_check.h"

namespace kelvo::record {

namespace {

using broker::mux::LiveProtocol;

std::optional<LiveProtocol> ProtocolOf(const RecordOptions& options) {
  return broker::mux::LiveProtocolOf(options.output);
}

// Without a file, the container is the one the protocol carries; the
// muxer frames H.264 for it.
int32_t MuxerTypeFor(LiveProtocol protocol) {
  switch (protocol) {
    case LiveProtocol::kRtmp:
      return 1;
    case LiveProtocol::kSrt:
      return 3;
    case LiveProtocol::kHls:
      return 2;
  }
  return 1;
}

}  // namespace

bool IsLiveOutput(const RecordOptions& options) { return ProtocolOf(options).has_value(); }

// HLS is live but written as local files, so it does not count as network output and its path gets
// the same handling as a file's.
bool IsNetworkOutput(const RecordOptions& options) {
  const auto protocol = ProtocolOf(options);
  return protocol && *protocol != LiveProtocol::kHls;
}

std::string ShownOutput(const RecordOptions& options) { return broker::mux::MaskedTarget(options.output); }

// With a file beside the live output, the muxer is given the file's path; otherwise it gets the
// output itself, which may be an address.
std::string MuxerPath(const RecordOptions& options) {
  return options.alsoRecord.empty() ? options.output : options.alsoRecord;
}

// Empty when nothing stays on this machine, that is, for a network output without --also-record;
// callers must allow for that.
std::string LocalRecording(const RecordOptions& options) {
  if (!options.alsoRecord.empty()) return options.alsoRecord;
  return IsNetworkOutput(options) ? std::string() : options.output;
}

void MakeLocalPathsAbsolute(RecordOptions& options) {
  // A network address must stay as typed, since it is not a path.
  if (!IsNetworkOutput(options)) options.output = AbsolutePath(options.output);
  if (!options.alsoRecord.empty()) options.alsoRecord = AbsolutePath(options.alsoRecord);
}

std::string LogBase(const RecordOptions& options) {
  const std::string local = LocalRecording(options);
  // Logs still need a local place when the recording has none, so they get a fixed name in the
  // current directory.
  return local.empty() ? AbsolutePath("kelvo-live") : local;
}

std::optional<std::string> LocalOutputProblem(const RecordOptions& options) {
  if (!IsNetworkOutput(options)) {
    if (auto problem = OutputProblem(FirstOutputFile(options), options.overwrite)) return problem;
    // A second part left by an earlier split recording of this name would pass for this one's.
    if (FirstOutputFile(options) != options.output && !options.overwrite) {
      const std::string later = SegmentPath(options.output, 1);
      if (FileExists(later)) return later + " exists (an earlier split recording); give -y (--overwrite) to replace it";
    }
  }
  if (!options.alsoRecord.empty()) return OutputProblem(options.alsoRecord, options.overwrite);
  return std::nullopt;
}

// Returns the message for a refused combination, or nothing. It also changes the options: the
// container type for a live output, and the cursor stream, which is switched off when there is no
// file to hold it.
std::optional<std::string> CheckLiveOutput(RecordOptions& o, std::optional<int32_t> format, bool cursorGiven) {
  const std::optional<LiveProtocol> protocol = ProtocolOf(o);
  if (broker::mux::HasUrlScheme(o.output) && !protocol) {
    return "-o: '" + o.output.substr(0, o.output.find("://") + 3) +
           "' is not an output; addresses are rtmp://HOST/APP/KEY and srt://HOST:PORT";
  }
  if (!o.alsoRecord.empty() && !protocol) {
    return "--also-record goes beside a live output: -o rtmp://..., srt://... or DIR/NAME.m3u8";
  }
  if (!protocol) return std::nullopt;
  if (!o.alsoRecord.empty()) {
    if (broker::mux::HasUrlScheme(o.alsoRecord) || broker::mux::LiveProtocolOf(o.alsoRecord)) {
      return "--also-record names a local .mkv, .mp4 or .ts file";
    }
    // An explicit format wins over the file's extension, so a name with an unknown extension is
    // accepted when --format is given.
    if (format) {
      o.muxerType = *format;
    } else if (const auto type = MuxerTypeForPath(o.alsoRecord)) {
      o.muxerType = *type;
    } else {
      return "cannot tell the container from '" + o.alsoRecord + "': use .mkv, .mp4 or .ts, or --format";
    }
  } else {
    if (format) return "--format is for files; a live output's container follows its protocol";
    o.muxerType = MuxerTypeFor(*protocol);
    // The cursor is refused only if it was asked for on the command line; one that is merely on by
    // default is quietly turned off below.
    if (o.keys || o.markers || (cursorGiven && o.cursor)) {
      return "--keys, --markers and the cursor stream go to a file's data sidecar: add --also-record FILE";
    }
    o.cursor = false;
  }
  if (*protocol == LiveProtocol::kRtmp && o.video != VideoSource::kNone &&
      (o.encoder == fourcc::kSoftwareHevc || o.encoder == fourcc::kSoftwareAv1)) {
    return "RTMP carries H.264 video here: leave out --encoder or use C264";
  }
  return std::nullopt;
}

std::string LiveRecordingSummary(const RecordOptions& options, const RecordingTotals& totals, bool liveFailed) {
  // HLS without an extra file leaves its result on disk, so the ordinary file summary fits it.
  if (!IsLiveOutput(options) || (!IsNetworkOutput(options) && options.alsoRecord.empty())) {
    return RecordingSummary(options, totals);
  }
  const std::string live = (liveFailed ? "the live output to " + ShownOutput(options) + " ended early"
                                       : "sent live to " + ShownOutput(options)) +
                           "\n";
  if (!options.alsoRecord.empty()) {
    // A copy with the file as its output makes the ordinary summary describe that file instead of
    // the live target.
    RecordOptions local = options;
    local.output = options.alsoRecord;
    return RecordingSummary(local, totals) + live;
  }
  char line[160];
  std::snprintf(line, sizeof line, "recorded %.2f s (%.2f s with pauses), ", totals.recordedSeconds,
                totals.elapsedSeconds);
  std::string text = line + live;
  // Warnings are added by hand here, since this path does not go through RecordingSummary.
  for (const std::string& warning : totals.warnings) text += "warning: " + warning + "\n";
  return text;
}

}  // namespace kelvo::record
