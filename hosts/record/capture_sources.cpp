#include "capture_sources.h"

#include <cmath>
#include <cstdlib>

#include "capture_settings.h"
#include "data_payloads.h"
#include "screencast_token.h"
#include "stop_signal.h"
#include "sine_audio_stream.h"
#include "synthetic_schedules.h"
#include "test_pattern_stream.h"
#include "x11_screen_stream.h"

namespace kelvo::record {

namespace {

template <typename T>
host::Ref<IUnknown> AsUnknown(const host::Ref<T>& stream) {
  return host::Ref<IUnknown>::Share(static_cast<ICaptureStreamEx*>(stream.Get()));
}

}  // namespace

std::unique_ptr<CaptureSources> CaptureSources::Create(const RecordOptions& options,
                                                       std::shared_ptr<host::RecordingClock> clock,
                                                       std::string* error) {
  std::unique_ptr<CaptureSources> sources(new CaptureSources());
  sources->videoStats_->SetFrameRate(options.frameRate);
  if (!sources->AddVideo(options, error) || !sources->AddCursor(options, error) ||
      !sources->AddAudio(options, error)) {
    return nullptr;
  }
  if (options.keys) sources->AddKeys(options, clock);
  // Always there: a marker may be asked for at any time while recording.
  std::unique_ptr<host::ItemSchedule> schedule;
  if (options.markerEvery) {
    schedule = std::make_unique<host::SyntheticMarkerSchedule>(std::llround(*options.markerEvery * 1e7));
  }
  sources->markers_ = host::DataItemStream::Create(fourcc::kMarker, clock, std::move(schedule));
  sources->streams_.push_back({"markers", AsUnknown(sources->markers_), DataSettings(fourcc::kMarker)});
  return sources;
}

CaptureSources::~CaptureSources() { StopFeeds(); }

void CaptureSources::StopFeeds() {
  syntheticCursor_.reset();
  x11Cursor_.reset();
  x11Keys_.reset();
}

bool CaptureSources::AddVideo(const RecordOptions& options, std::string* error) {
  switch (options.video) {
    case VideoSource::kNone:
      return true;
    case VideoSource::kTestPattern: {
      host::TestPatternSettings pattern;
      pattern.fourcc = options.videoFormat.value_or(fourcc::kYV12);
      pattern.formatFixed = options.videoFormat.has_value();
      pattern.width = videoWidth_ = options.width;
      pattern.height = videoHeight_ = options.height;
      pattern.frameRate = options.frameRate;
      streams_.push_back(
          {"video", AsUnknown(host::TestPatternStream::Create(pattern, videoStats_)), VideoSettings(options)});
      return true;
    }
    case VideoSource::kX11: {
      auto screen = host::X11ScreenStream::Create(options.display, videoStats_, error);
      if (!screen) return false;
      videoWidth_ = screen->Width();
      videoHeight_ = screen->Height();
      if (!screen->UsesSharedMemory()) notes_.push_back("the X server has no shared memory: frames are copied");
      screen_ = screen;
      displayName_ = options.display;
      streams_.push_back({"video", AsUnknown(screen), VideoSettings(options)});
      return true;
    }
    case VideoSource::kWayland:
      return AddScreenShare(options, error);
    case VideoSource::kPassthrough: {
      passthrough_ = host::PassthroughStream::Open(options.passthroughFile, error);
      if (!passthrough_) return false;
      streams_.push_back({"video", AsUnknown(passthrough_), VideoSettings(options)});
      return true;
    }
  }
  return false;
}

bool CaptureSources::AddScreenShare(const RecordOptions& options, std::string* error) {
  const std::string tokenPath = ScreencastTokenPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  host::ScreencastRequest request;
  request.restoreToken = tokenPath.empty() ? std::string() : LoadScreencastToken(tokenPath);
  request.embedCursor = options.drawCursor;
  request.abandoned = StopRequested;
  std::string why;
  screenShare_ = host::PortalScreencast::Open(request, &why);
  if (!screenShare_) {
    *error = "--video wayland: " + why;
    return false;
  }
  if (!screenShare_->RestoreToken().empty() && screenShare_->RestoreToken() != request.restoreToken) {
    if (tokenPath.empty()) {
      notes_.push_back("no configuration folder ($XDG_CONFIG_HOME, $HOME): the desktop will ask again next time");
    } else if (!SaveScreencastToken(tokenPath, screenShare_->RestoreToken(), &why)) {
      notes_.push_back(why + ": the desktop will ask again next time");
    }
  }
  if (options.drawCursor && !screenShare_->CursorEmbedded()) {
    notes_.push_back("the desktop's screen share cannot draw the cursor: recording without it");
  }
  host::PipeWireVideoTarget target;
  target.remoteFd = screenShare_->TakeRemote();
  target.nodeId = screenShare_->NodeId();
  sharedScreen_ = host::PipeWireVideoStream::Connect(target, videoStats_, &why);
  if (!sharedScreen_) {
    *error = "--video wayland: " + why;
    return false;
  }
  videoWidth_ = sharedScreen_->Width();
  videoHeight_ = sharedScreen_->Height();
  streams_.push_back({"video", AsUnknown(sharedScreen_), VideoSettings(options)});
  return true;
}

bool CaptureSources::AddCursor(const RecordOptions& options, std::string* error) {
  // The screen share draws the pointer itself (the portal's embedded mode).
  if (options.video == VideoSource::kWayland) return true;
  if (options.drawCursor && screen_) {
    overlay_ = std::make_shared<host::CursorOverlay>();
    screen_->DrawCursor(overlay_);
  }
  if (!options.cursor) {
    if (!overlay_) return true;
    x11Cursor_ = host::X11CursorFeed::Start(options.display, {}, overlay_, error);
    return x11Cursor_ != nullptr;
  }
  auto cursor = host::CursorStream::Create();
  if (options.video == VideoSource::kX11) {
    x11Cursor_ = host::X11CursorFeed::Start(options.display, cursor, overlay_, error);
    if (!x11Cursor_) return false;
  } else {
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
      for (const std::string& device : options.audioDevices) {
        if (!AddDeviceAudio(options, device, error)) return false;
      }
      return true;
    case AudioSource::kDesktopDefault: {
      std::string why;
      if (AddDeviceAudio(options, "default", &why)) return true;
      notes_.push_back(why + ": recording without audio");
      return true;
    }
  }
  return false;
}

bool CaptureSources::AddDeviceAudio(const RecordOptions& options, const std::string& device, std::string* error) {
  host::PulseAudioSettings audio;
  audio.source = device;
  audio.sampleRate = options.sampleRate;
  audio.channels = options.channels;
  std::string why;
  host::Ref<host::PulseAudioStream> stream = host::PulseAudioStream::Open(audio, &why);
  if (!stream) {
    *error = "--audio " + device + ": " + why;
    return false;
  }
  const std::string track = "audio: " + stream->SourceName();
  deviceAudio_.push_back({track, stream});
  streams_.push_back({track, AsUnknown(stream), AudioSettings(options)});
  return true;
}

std::vector<CaptureSources::LostTrack> CaptureSources::LostAudio() const {
  std::vector<LostTrack> lost;
  for (const DeviceTrack& device : deviceAudio_) {
    if (auto reason = device.stream->Lost()) lost.push_back({device.track, *reason});
  }
  return lost;
}

void CaptureSources::AddKeys(const RecordOptions& options, const std::shared_ptr<host::RecordingClock>& clock) {
  if (options.video == VideoSource::kX11) {
    auto keys = host::DataItemStream::Create(fourcc::kKeyboard, clock);
    std::string why;
    x11Keys_ = host::X11KeyFeed::Start(options.display, keys, &why);
    if (x11Keys_) {
      streams_.push_back({"keys", AsUnknown(keys), DataSettings(fourcc::kKeyboard)});
      return;
    }
    notes_.push_back(why + ": recording scripted keystrokes instead");
  }
  // A Wayland desktop gives other programs no keystrokes.
  if (options.video == VideoSource::kWayland) notes_.push_back("Wayland shares no keystrokes: recording scripted ones");
  auto keys = host::DataItemStream::Create(fourcc::kKeyboard, clock, std::make_unique<host::SyntheticKeySchedule>());
  streams_.push_back({"keys", AsUnknown(keys), DataSettings(fourcc::kKeyboard)});
}

int64_t CaptureSources::AddMarker(const std::string& label) {
  const int64_t number = 1000 + ++markerCount_;
  markers_->Push(host::MarkerPayload(number, label));
  return number;
}

bool CaptureSources::SourceFinished() const { return passthrough_ && passthrough_->Finished(); }

std::optional<std::string> CaptureSources::SourceFailure() const {
  if (screen_ && screen_->DisplayLost()) {
    const std::string name = displayName_.empty() ? "$DISPLAY" : displayName_;
    return "the X display " + name + " was lost (the server ended or closed the connection)";
  }
  if (sharedScreen_) {
    if (auto reason = sharedScreen_->Lost()) return "the Wayland screen share ended: " + *reason;
  }
  return std::nullopt;
}

}  // namespace kelvo::record
