// The capture devices of this platform behind the recorder's sources: the
// screen, the real cursor and keystrokes, and audio devices (X11, the
// Wayland screen share and PulseAudio on Linux; Desktop Duplication or GDI on Windows). What a
// platform lacks is said here, once: refused, or replaced by the synthetic
// source with a note.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cursor_stream.h"
#include "data_item_stream.h"
#include "frame_stats.h"
#include "host_ref.h"
#include "record_options.h"
#include "recording_clock.h"

namespace kelvo::record {

// An audio track whose source went away, with the reason.
struct LostTrack {
  std::string track;
  std::string reason;
};

class PlatformSources {
 public:
  PlatformSources();
  ~PlatformSources();
  PlatformSources(const PlatformSources&) = delete;
  PlatformSources& operator=(const PlatformSources&) = delete;

  // Why the options ask for a device that this build does not record, or nothing.
  static std::optional<std::string> AbsentSource(const RecordOptions& options);

  // The screen as a video stream; null with a reason.
  host::Ref<IUnknown> OpenScreen(const RecordOptions& options, std::shared_ptr<host::FrameStats> stats, int* width,
                                 int* height, std::vector<std::string>* notes, std::string* error);
  // The desktop's screen share (a Wayland session's portal) as a video
  // stream, the pointer drawn in where the desktop can; null with a reason.
  host::Ref<IUnknown> OpenScreenShare(const RecordOptions& options, std::shared_ptr<host::FrameStats> stats, int* width,
                                      int* height, std::vector<std::string>* notes, std::string* error);
  enum class CursorFeed { kFed, kSynthetic, kFailed };
  // The screen's real cursor into the stream (null: only drawn, where asked).
  CursorFeed FeedCursor(const RecordOptions& options, const host::Ref<host::CursorStream>& cursor,
                        std::vector<std::string>* notes, std::string* error);
  // The real keystrokes, or null with why (empty when there are none to have).
  host::Ref<host::DataItemStream> OpenKeys(const RecordOptions& options,
                                           const std::shared_ptr<host::RecordingClock>& clock, std::string* why);
  // One audio device as a track; null with a reason.
  host::Ref<IUnknown> OpenAudioDevice(const RecordOptions& options, const std::string& device, std::string* track,
                                      std::string* error);
  std::vector<LostTrack> LostAudio() const;
  // Why a device can give nothing more (the X display is gone), or nothing.
  std::optional<std::string> SourceFailure() const;
  // The feeds stop before the engine's last reference to the streams goes.
  void StopFeeds();

 private:
  struct Devices;
  std::unique_ptr<Devices> devices_;
};

}  // namespace kelvo::record
