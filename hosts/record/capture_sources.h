// The host streams of one recording, made from the command line: the
// video source (test pattern, screen (X11, Wayland or the Windows desktop)
// or pass-through file), the audio, the cursor, keystroke and marker
// streams, and the feeds that drive them (synthetic, or the platform's
// devices). Each stream comes with its settings in the order it is handed
// to the engine.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture_sources_platform.h"
#include "cursor_stream.h"
#include "data_item_stream.h"
#include "frame_stats.h"
#include "host_ref.h"
#include "passthrough_stream.h"
#include "record_options.h"
#include "recording_clock.h"
#include "synthetic_cursor.h"

namespace kelvo::record {

// An audio track whose source went away, with the reason.
struct LostTrack {
  std::string track;
  std::string reason;
};

struct AdmittedStream {
  std::string name;  // "video", "audio" (or "audio: SOURCE"), "cursor", "keys", "markers"
  host::Ref<IUnknown> stream;
  std::unique_ptr<CaptureSettings> settings;
};

class CaptureSources {
 public:
  // Null with a reason (a missing display, an unreadable pass-through file).
  static std::unique_ptr<CaptureSources> Create(const RecordOptions& options,
                                                const std::shared_ptr<host::RecordingClock>& clock, std::string* error);
  ~CaptureSources();
  // Why the options ask for a device that this build does not record, or nothing.
  static std::optional<std::string> AbsentSource(const RecordOptions& options) {
    return PlatformSources::AbsentSource(options);
  }

  std::vector<AdmittedStream>& Streams() { return streams_; }
  const host::FrameStats& VideoStats() const { return *videoStats_; }
  // Intervals across a pause are not lateness.
  void VideoStatsRebase() { videoStats_->Rebase(); }
  // Notes for the user (for instance scripted keys where X11 offers none).
  const std::vector<std::string>& Notes() const { return notes_; }
  // The marker's number.
  int64_t AddMarker(const std::string& label, const std::string& origin);
  // The pass-through file has been pushed to its end.
  bool SourceFinished() const;
  // Why a source can give nothing more (the X display is gone), or nothing while all is well.
  std::optional<std::string> SourceFailure() const;
  // Audio tracks whose source went away, each with the reason, in track order.
  std::vector<LostTrack> LostAudio() const;
  // The feeds stop before the engine's last reference to the streams goes.
  void StopFeeds();

 private:
  CaptureSources() = default;
  bool AddVideo(const RecordOptions& options, std::string* error);
  // The screen's stream and size; false for a screen that did not open.
  bool AddScreen(const RecordOptions& options, OpenedScreen screen);
  bool AddCursor(const RecordOptions& options, std::string* error);
  bool AddAudio(const RecordOptions& options, std::string* error);
  bool AddDeviceAudio(const RecordOptions& options, const std::string& device, std::string* error);
  void AddKeys(const RecordOptions& options, const std::shared_ptr<host::RecordingClock>& clock);

  struct AudioTrack {
    std::string name;
    std::function<std::optional<std::string>()> lost;
  };

  std::vector<AdmittedStream> streams_;
  std::vector<AudioTrack> audioTracks_;  // of devices
  std::shared_ptr<host::FrameStats> videoStats_ = std::make_shared<host::FrameStats>();
  std::vector<std::string> notes_;
  int videoWidth_ = 0;
  int videoHeight_ = 0;
  int64_t markerCount_ = 0;
  host::Ref<host::DataItemStream> markers_;
  host::Ref<host::PassthroughStream> passthrough_;
  std::unique_ptr<host::SyntheticCursor> syntheticCursor_;
  PlatformSources platform_;
};

}  // namespace kelvo::record
