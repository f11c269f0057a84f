// The capture devices of this platform behind the recorder's sources: the
// screen, the real cursor and keystrokes, and audio devices (X11, the
// Wayland screen share and PulseAudio on Linux; Desktop Duplication or GDI on Windows). What a
// platform lacks is said here, once: refused, or replaced by the synthetic
// source with a note.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cursor_overlay.h"
#include "cursor_stream.h"
#include "data_item_stream.h"
#include "frame_stats.h"
#include "host_ref.h"
#include "record_options.h"

namespace kelvo::record {

// A screen opened as a video stream (null when it failed), its size, and
// what its picture shows ("screen", "picture of monitor 1") for messages.
struct OpenedScreen {
  host::Ref<IUnknown> stream;
  int width = 0;
  int height = 0;
  std::string picture;
};

// An audio device opened as a stream, its source's name, and why the source
// went away (nothing while it is there). Any thread.
struct OpenedAudio {
  host::Ref<IUnknown> stream;
  std::string source;
  std::function<std::optional<std::string>()> lost;
};

class PlatformSources {
 public:
  PlatformSources();
  ~PlatformSources();
  PlatformSources(const PlatformSources&) = delete;
  PlatformSources& operator=(const PlatformSources&) = delete;

  // Why the options ask for a device that this build does not record, or nothing.
  static std::optional<std::string> AbsentSource(const RecordOptions& options);

  // The screen as a video stream; a null stream with a reason.
  OpenedScreen OpenScreen(const RecordOptions& options, std::shared_ptr<host::FrameStats> stats,
                          std::vector<std::string>* notes, std::string* error);
  // The desktop's screen share (a Wayland session's portal) as a video
  // stream, the pointer drawn in where the desktop can; a null stream with a reason.
  OpenedScreen OpenScreenShare(const RecordOptions& options, std::shared_ptr<host::FrameStats> stats,
                               std::vector<std::string>* notes, std::string* error);
  // The screen's real cursor into the stream (null: only drawn, where asked),
  // and into the screen's pictures through the overlay where there is one; false with a reason.
  bool FeedCursor(const RecordOptions& options, const host::Ref<host::CursorStream>& cursor,
                  const std::shared_ptr<host::CursorOverlay>& overlay, std::string* error);
  // The screen's real keystrokes into the stream; false with why.
  bool FeedKeys(const RecordOptions& options, const host::Ref<host::DataItemStream>& keys, std::string* why);
  // One audio device as a stream; a null stream with a reason.
  OpenedAudio OpenAudioDevice(const RecordOptions& options, const std::string& device, std::string* error);
  // Why a device can give nothing more (the X display is gone), or nothing.
  std::optional<std::string> SourceFailure() const;
  // The feeds stop before the engine's last reference to the streams goes.
  void StopFeeds();

 private:
  struct Devices;
  std::unique_ptr<Devices> devices_;
};

}  // namespace kelvo::record
