/*
 * Builds the list of streams for one recording from the options and keeps the feeds behind them
 * alive. Create adds video first, then cursor, audio, keys and markers; the cursor step relies on
 * the picture size and the open screen that the video step leaves behind. Real devices come from
 * platform_, and scripted keys or a note stand in for some that cannot be opened. AddMarker pushes
 * items into the marker stream, while SourceFinished, SourceFailure and LostAudio ask the sources
 * how they are doing.
 */
#include "capture_sources.h"

#include <cmath>
#include <cstdlib>

#include "capture_settings.h"
#include "data_payloads.h"
#include "sine_audio_stream.h"
#include "stream_unknown.h"
#include "synthetic_schedules.h"
#include "test_pattern_stream.h"

namespace kelvo::record {

std::unique_ptr<CaptureSources> CaptureSources::Create(const RecordOptions& options,
                                                       const std::shared_ptr<host::RecordingClock>& clock,
                                                       std::string* error) {
  std::unique_ptr<CaptureSources> sources(new CaptureSources());
  sources->videoStats_->SetFrameRate(options.frameRate);
  // The first step that fails ends the chain with its reason in error. Returning null destroys the
  // half-built object, whose destructor stops the feeds already started.
  if (!sources->AddVideo(options, error) || !sources->AddCursor(options, error) || !sources->AddAudio(options, error)) {
    return nullptr;
  }
  if (options.keys) sources->AddKeys(options, clock);
  // Always there: a marker may be asked for at any time while recording.
  std::unique_ptr<host::ItemSchedule> schedule;
  if (options.markerEvery) {
    // Seconds become 100 ns units: a marker every 0.5 s gives 5000000. Without the option the
    // schedule stays null and markers come from AddMarker.
    schedule = std::make_unique<host::SyntheticMarkerSchedule>(std::llround(*options.markerEvery * 1e7));
  }
  sources->markers_ = host::DataItemStream::Create(fourcc::kMarker, clock, std::move(schedule));
  sources->streams_.push_back({"markers", AsUnknown(sources->markers_), DataSettings(fourcc::kMarker)});
  return sources;
}

CaptureSources::~CaptureSources() { StopFeeds(); }

// Resetting an empty pointer does nothing, so an early call followed by the destructor's own call
// is fine.
void CaptureSources::StopFeeds() {
  syntheticCursor_.reset();
  platform_.StopFeeds();
}

bool CaptureSources::AddVideo(const RecordOptions& options, std::string* error) {
  switch (options.video) {
    case VideoSource::kNone:
      return true;
    case VideoSource::kTestPattern: {
      host::TestPatternSettings pattern;
      pattern.fourcc = options.videoFormat.value_or(fourcc::kYV12);
      // Tells a format the user asked for from the YV12 default filled in above.
      pattern.formatFixed = options.videoFormat.has_value();
      // The size is also kept in the members, because AddCursor needs it for the scripted pointer.
      pattern.width = videoWidth_ = options.width;
      pattern.height = videoHeight_ = options.height;
      pattern.frameRate = options.frameRate;
      streams_.push_back(
          {"video", AsUnknown(host::TestPatternStream::Create(pattern, videoStats_)), VideoSettings(options)});
      return true;
    }
    case VideoSource::kX11: {
      // The crop's right and bottom edges are inclusive: on a 1920 wide screen right = 1919 passes
      // and 1920 is refused. A screen that did not open skips this test and fails in AddScreen,
      // with error already filled in.
      OpenedScreen screen = platform_.OpenScreen(options, videoStats_, &notes_, error);
      // The crop is within the chosen part, which is known only now.
      if (screen.stream && options.crop &&
          (options.crop->right >= screen.width || options.crop->bottom >= screen.height)) {
        *error = "--crop lies outside the " + std::to_string(screen.width) + "x" + std::to_string(screen.height) + " " +
                 screen.picture;
        return false;
      }
      return AddScreen(options, std::move(screen));
    }
    case VideoSource::kWayland:
      return AddScreen(options, platform_.OpenScreenShare(options, videoStats_, &notes_, error));
    case VideoSource::kPassthrough: {
      passthrough_ = host::PassthroughStream::Open(options.passthroughFile, error);
      if (!passthrough_) return false;
      streams_.push_back({"video", AsUnknown(passthrough_), VideoSettings(options)});
      return true;
    }
  }
  return false;
}

bool CaptureSources::AddScreen(const RecordOptions& options, OpenedScreen screen) {
  if (!screen.stream) return false;
  videoWidth_ = screen.width;
  videoHeight_ = screen.height;
  streams_.push_back({"video", std::move(screen.stream), VideoSettings(options)});
  return true;
}

bool CaptureSources::AddCursor(const RecordOptions& options, std::string* error) {
  // The screen share draws the pointer itself (the portal's embedded mode).
  if (options.video == VideoSource::kWayland) return true;
  const bool screen = options.video == VideoSource::kX11;
  // Drawing the pointer needs a screen to draw on, so drawCursor alone adds nothing to a test
  // pattern or a file.
  if (!options.cursor && !(options.drawCursor && screen)) return true;
  host::Ref<host::CursorStream> cursor;
  if (options.cursor) cursor = host::CursorStream::Create();
  // The feed serves two receivers, either of which may be null: the recorded cursor stream and the
  // overlay that draws into the picture.
  if (screen) {
    const auto overlay = options.drawCursor ? std::make_shared<host::CursorOverlay>() : nullptr;
    if (!platform_.FeedCursor(options, cursor, overlay, error)) return false;
  }
  // The pointer is only drawn into the picture here, so there is no stream to hand to the engine.
  if (!cursor) return true;
  // Without a screen there is no real pointer: a scripted one moves over the picture.
  if (!screen) {
    // A 640x480 test pattern gets a pointer moving within 640x480. Without video, or with a
    // pass-through file, the size is still 0 and 1280x720 is used.
    syntheticCursor_ = std::make_unique<host::SyntheticCursor>(cursor, videoWidth_ > 0 ? videoWidth_ : 1280,
                                                               videoHeight_ > 0 ? videoHeight_ : 720);
  }
  streams_.push_back({"cursor", AsUnknown(cursor), DataSettings(fourcc::kMouse)});
  return true;
}

bool CaptureSources::AddAudio(const RecordOptions& options, std::string* error) {
  switch (options.audio) {
    case AudioSource::kNone:
      return true;
    case AudioSource::kSine: {
      host::SineAudioSettings audio;
      audio.sampleRate = options.sampleRate;
      audio.channels = options.channels;
      streams_.push_back({"audio", AsUnknown(host::SineAudioStream::Create(audio)), AudioSettings(options)});
      return true;
    }
    case AudioSource::kDevices:
      // Each named device becomes a track of its own, and one that fails to open refuses the whole
      // recording.
      for (const std::string& device : options.audioDevices) {
        if (!AddDeviceAudio(options, device, error)) return false;
      }
      return true;
    case AudioSource::kDesktopDefault: {
      std::string why;
      // The default device was not asked for by name, so its failure goes into a local string and
      // becomes a note; the caller's error stays untouched.
      if (AddDeviceAudio(options, "default", &why)) return true;
      notes_.push_back(why + ": recording without audio");
      return true;
    }
  }
  return false;
}

bool CaptureSources::AddDeviceAudio(const RecordOptions& options, const std::string& device, std::string* error) {
  std::string why;
  OpenedAudio audio = platform_.OpenAudioDevice(options, device, &why);
  if (!audio.stream) {
    *error = "--audio " + device + ": " + why;
    return false;
  }
  std::string track = "audio: " + audio.source;
  // The name is copied here because the next statement moves it away; the two must keep this
  // order.
  audioTracks_.push_back({track, std::move(audio.lost)});
  streams_.push_back({std::move(track), std::move(audio.stream), AudioSettings(options)});
  return true;
}

// Remembers nothing between calls: each call asks the device tracks again, so a track is listed
// for as long as its source reports a reason. The sine track is not among them.
std::vector<LostTrack> CaptureSources::LostAudio() const {
  std::vector<LostTrack> lost;
  for (const AudioTrack& track : audioTracks_) {
    if (auto reason = track.lost()) lost.push_back({track.name, *reason});
  }
  return lost;
}

void CaptureSources::AddKeys(const RecordOptions& options, const std::shared_ptr<host::RecordingClock>& clock) {
  // Stays empty unless the platform refuses the key feed, so the test pattern gets its scripted
  // keys without a note.
  std::string why;
  // Real keystrokes come with the screen; the test pattern gets scripted ones.
  if (options.video == VideoSource::kX11) {
    auto keys = host::DataItemStream::Create(fourcc::kKeyboard, clock);
    // The stream joins the list only once its feed runs; after a refusal it is dropped.
    if (platform_.FeedKeys(options, keys, &why)) {
      streams_.push_back({"keys", AsUnknown(keys), DataSettings(fourcc::kKeyboard)});
      return;
    }
  }
  // A Wayland desktop gives other programs no keystrokes.
  if (options.video == VideoSource::kWayland)
    notes_.emplace_back("Wayland shares no keystrokes: recording scripted ones");
  else if (!why.empty())
    notes_.push_back(why + ": recording scripted keystrokes instead");
  // A new stream is needed, as the schedule is handed over when the stream is created.
  auto keys = host::DataItemStream::Create(fourcc::kKeyboard, clock, std::make_unique<host::SyntheticKeySchedule>());
  streams_.push_back({"keys", AsUnknown(keys), DataSettings(fourcc::kKeyboard)});
}

int64_t CaptureSources::AddMarker(const std::string& label, const std::string& origin) {
  // Numbers start at 1001 and rise by one. The counter has no lock, so calls must not overlap.
  const int64_t number = 1000 + ++markerCount_;
  markers_->Push(host::MarkerPayload(number, label, origin));
  return number;
}

// Only a pass-through file can finish; for other sources the pointer is null and the answer is
// false.
bool CaptureSources::SourceFinished() const { return passthrough_ && passthrough_->Finished(); }

std::optional<std::string> CaptureSources::SourceFailure() const { return platform_.SourceFailure(); }

}  // namespace kelvo::record
