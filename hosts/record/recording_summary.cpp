/*
 * Builds the text shown once a recording is closed by reading the finished file back and setting
 * it against the totals the caller kept while recording. RecordingSummary drives the rest: it
 * inspects the first output file, probes the disk for further parts when the output was split,
 * then adds the encoder and frame lines for video that was not passed through. Written frames are
 * counted from the files, while expected and late frames come from RecordingTotals, so the files
 * have to be complete on disk by then.
 */
#include "recording_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formatted_text.h"
#include "inspection_text.h"
#include "kelvo/segment_names.h"
#include "pixel_format.h"
#include "status_line.h"

namespace kelvo::record {

std::string VideoFramesLine(const RecordOptions& options, const RecordingTotals& totals, int64_t framesWritten) {
  // Expected frames follow recorded time without pauses: 10.01 s at 30 fps gives 300.3, rounded to
  // 300, so 297 written means 3 dropped. With 302 written the clamp below reports 0 dropped, not
  // -2.
  const auto expected = static_cast<int64_t>(std::llround(totals.recordedSeconds * options.frameRate));
  const int64_t dropped = std::max<int64_t>(0, expected - framesWritten);
  return inspect::Formatted(
      "  video frames: %lld written of %lld expected at %.3g fps (%lld dropped); %lld taken from the source, %s\n",
      static_cast<long long>(framesWritten), static_cast<long long>(expected), options.frameRate,
      static_cast<long long>(dropped), static_cast<long long>(totals.framesDelivered),
      LateFramesText(totals.lateFrames, totals.maxLateMs).c_str());
}

namespace {

std::string RateControlText(const RecordOptions& o) {
  // Quality wins when a bit rate is set too; the bit rate can then appear only as the cap below,
  // and only without maxRateKbps.
  std::string text = o.quality       ? inspect::Formatted("crf %g", *o.quality)
                     : o.bitRateKbps ? inspect::Formatted("%d kbit/s", *o.bitRateKbps)
                                     : std::string("the encoder's default rate control");
  if (o.maxRateKbps || o.bitRateKbps) {
    // A missing cap falls back to the bit rate and a missing buffer to the cap: bitRateKbps 4000
    // alone prints "4000 kbit/s, at most 4000 kbit/s over 4000 kbit". One of the two is set here,
    // so the inner 0 is not reached.
    const int32_t cap = o.maxRateKbps.value_or(o.bitRateKbps.value_or(0));
    text += inspect::Formatted(", at most %d kbit/s over %d kbit", cap, o.bufferKbits.value_or(cap));
  }
  return text;
}

}  // namespace

std::string VideoEncoderLine(const RecordOptions& o) {
  static constexpr const char* kPresets[] = {"default", "ultrafast", "superfast", "veryfast",
                                             "faster",  "fast",      "medium"};
  // The 7 is the length of kPresets and has to change with it; a speed outside 0 to 6 prints
  // "default" instead of indexing past the table.
  const bool known = o.encoderSpeed >= 0 && o.encoderSpeed < 7;
  std::string line = "  video encoder: " + host::FourccText(o.encoder) + " asked for preset " +
                     (known ? kPresets[o.encoderSpeed] : "default") + ", " + RateControlText(o) + ", " +
                     (o.keyframeSeconds ? inspect::Formatted("a key frame every %g s", *o.keyframeSeconds)
                                        : std::string("the default key-frame interval"));
  return line + "\n";
}

namespace {

// The parts of a split recording that are on disk, in order.
std::vector<std::string> PartFiles(const RecordOptions& options) {
  std::vector<std::string> parts;
  // Opening for reading serves as the existence test. The first part that cannot be opened ends
  // the list, even if a higher number exists.
  for (int part = 0;; ++part) {
    std::string path = SegmentPath(options.output, part);
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      std::fclose(file);
      parts.push_back(std::move(path));
    } else {
      return parts;
    }
  }
}

// The video frames of every part after the first.
int64_t LaterPartFrames(const std::vector<std::string>& parts) {
  int64_t frames = 0;
  // Starts at 1 because RecordingSummary already holds the first part's count. A part without a
  // video stream adds nothing.
  for (size_t i = 1; i < parts.size(); ++i) {
    const inspect::MediaReport media = inspect::InspectMedia(parts[i]);
    if (const inspect::StreamReport* video = media.FirstOfType("video")) frames += video->stats.count;
  }
  return frames;
}

}  // namespace

std::string RecordingSummary(const RecordOptions& options, const RecordingTotals& totals) {
  const std::string first = FirstOutputFile(options);
  const inspect::MediaReport media = inspect::InspectMedia(first);
  const inspect::SidecarReport sidecar = inspect::InspectSidecar(inspect::SidecarPathFor(first));
  std::string text = inspect::Formatted("recorded %.2f s (%.2f s with pauses) to %s\n", totals.recordedSeconds,
                                        totals.elapsedSeconds, first.c_str());
  // A first file named differently from options.output is what marks a split recording.
  const bool split = first != options.output;
  const std::vector<std::string> parts = split ? PartFiles(options) : std::vector<std::string>{};
  if (split) {
    text += "  split into " + std::to_string(parts.size()) + " parts, " + (parts.empty() ? "" : parts.back()) +
            " the last; the first part:\n";
  }
  if (!media.error.empty()) return text + "the file cannot be read back: " + media.error + "\n";
  text += inspect::InspectionText(media, sidecar);
  const inspect::StreamReport* video = media.FirstOfType("video");
  if (video && options.video != VideoSource::kPassthrough) {
    text += VideoEncoderLine(options);
    // Without a split, parts is empty and LaterPartFrames adds 0, so the inspected file's own
    // count stands.
    text += VideoFramesLine(options, totals, video->stats.count + LaterPartFrames(parts));
  }
  for (const std::string& warning : totals.warnings) text += "warning: " + warning + "\n";
  return text;
}

}  // namespace kelvo::record
