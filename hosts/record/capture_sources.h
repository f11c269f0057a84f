// The host streams of one recording, made from the command line: the
// video source (test pattern, X11 or Wayland screen, or pass-through file), the sine
// audio, the cursor, keystroke and marker streams, and the feeds that
// drive them (synthetic or X11). Each stream comes with its settings in
// the order it is handed to the engine.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cursor_stream.h"
#include "data_item_stream.h"
#include "frame_stats.h"
#include "host_ref.h"
#include "passthrough_stream.h"
#include "pipewire_video_stream.h"
#include "portal_screencast.h"
#include "pulse_audio_stream.h"
#include "record_options.h"
#include "recording_clock.h"
#include "synthetic_cursor.h"
#include "x11_cursor_feed.h"
#include "x11_key_feed.h"
#include "x11_screen_stream.h"

namespace kelvo::record {

struct AdmittedStream {
  std::string name;  // "video", "audio" (or "audio: SOURCE"), "cursor", "keys", "markers"
  host::Ref<IUnknown> stream;
  std::unique_ptr<CaptureSettings> settings;
};

class CaptureSources {
 public:
  // Null with a reason (a missing display, an unreadable pass-through file).
  static std::unique_ptr<CaptureSources> Create(const RecordOptions& options,
                                                std::shared_ptr<host::RecordingClock> clock, std::string* error);
  ~CaptureSources();

  std::vector<AdmittedStream>& Streams() { return streams_; }
  const host::FrameStats& VideoStats() const { return *videoStats_; }
  // Intervals across a pause are not lateness.
  void VideoStatsRebase() { videoStats_->Rebase(); }
  // Notes for the user (for instance scripted keys where X11 offers none).
  const std::vector<std::string>& Notes() const { return notes_; }
  // The marker's number.
  int64_t AddMarker(const std::string& label);
  // The pass-through file has been pushed to its end.
  bool SourceFinished() const;
  // Why a source can give nothing more (the X display is gone), or nothing while all is well.
  std::optional<std::string> SourceFailure() const;
  // Audio tracks whose source went away, each with the reason, in track order.
  struct LostTrack {
    std::string track;
    std::string reason;
  };
  std::vector<LostTrack> LostAudio() const;
  // The feeds stop before the engine's last reference to the streams goes.
  void StopFeeds();

 private:
  CaptureSources() = default;
  bool AddVideo(const RecordOptions& options, std::string* error);
  bool AddScreenShare(const RecordOptions& options, std::string* error);
  bool AddCursor(const RecordOptions& options, std::string* error);
  bool AddAudio(const RecordOptions& options, std::string* error);
  bool AddDeviceAudio(const RecordOptions& options, const std::string& device, std::string* error);
  void AddKeys(const RecordOptions& options, const std::shared_ptr<host::RecordingClock>& clock);

  std::vector<AdmittedStream> streams_;
  std::shared_ptr<host::FrameStats> videoStats_ = std::make_shared<host::FrameStats>();
  std::vector<std::string> notes_;
  int videoWidth_ = 0;
  int videoHeight_ = 0;
  int64_t markerCount_ = 0;
  host::Ref<host::DataItemStream> markers_;
  struct DeviceTrack {
    std::string track;
    host::Ref<host::PulseAudioStream> stream;
  };
  std::vector<DeviceTrack> deviceAudio_;
  host::Ref<host::PassthroughStream> passthrough_;
  host::Ref<host::X11ScreenStream> screen_;
  // The share outlives its stream's recording: closing it ends the node.
  std::unique_ptr<host::PortalScreencast> screenShare_;
  host::Ref<host::PipeWireVideoStream> sharedScreen_;
  std::string displayName_;
  std::unique_ptr<host::SyntheticCursor> syntheticCursor_;
  std::unique_ptr<host::X11CursorFeed> x11Cursor_;
  std::shared_ptr<host::CursorOverlay> overlay_;
  std::unique_ptr<host::X11KeyFeed> x11Keys_;
};

}  // namespace kelvo::record
