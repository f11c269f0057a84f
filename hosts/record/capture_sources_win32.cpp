// The screen through DXGI Desktop Duplication, or GDI where the system
// offers no duplication; the cursor read 60 times a second, keystrokes
// through a low-level keyboard hook, audio devices through WASAPI.
#include "capture_sources_platform.h"

#include "cursor_overlay.h"
#include "desktop_duplication.h"
#include "gdi_screen_grab.h"
#include "screen_grab_stream.h"
#include "stream_unknown.h"
#include "wasapi_audio_stream_win32.h"
#include "win32_cursor_feed_win32.h"
#include "win32_key_feed_win32.h"

namespace kelvo::record {

struct PlatformSources::Devices {
  struct DeviceTrack {
    std::string track;
    host::Ref<host::WasapiAudioStream> stream;
  };
  std::vector<DeviceTrack> audio;
  host::Ref<host::ScreenGrabStream> screen;
  std::unique_ptr<host::Win32CursorFeed> cursor;
  std::unique_ptr<host::Win32KeyFeed> keys;
};

PlatformSources::PlatformSources() : devices_(std::make_unique<Devices>()) {}
PlatformSources::~PlatformSources() { StopFeeds(); }

std::optional<std::string> PlatformSources::AbsentSource(const RecordOptions&) { return std::nullopt; }

host::Ref<IUnknown> PlatformSources::OpenScreen(const RecordOptions& options, std::shared_ptr<host::FrameStats> stats,
                                                int* width, int* height, std::vector<std::string>* notes,
                                                std::string* error) {
  std::string duplicationWhy;
  std::unique_ptr<host::ScreenGrabber> grabber = host::OpenDesktopDuplication(&duplicationWhy);
  if (!grabber) {
    std::string gdiWhy;
    grabber = host::OpenGdiScreenGrab(&gdiWhy);
    if (!grabber) {
      *error = "no way to read the screen: " + duplicationWhy + "; " + gdiWhy;
      return {};
    }
    notes->push_back("screen through " + grabber->Method() + " (" + duplicationWhy + ")");
  } else {
    notes->push_back("screen through " + grabber->Method());
  }
  auto screen = host::ScreenGrabStream::Create(std::move(grabber), std::move(stats));
  *width = screen->Width();
  *height = screen->Height();
  if (options.crop && (options.crop->right >= *width || options.crop->bottom >= *height)) {
    *error = "--crop lies outside the " + std::to_string(*width) + "x" + std::to_string(*height) + " screen";
    return {};
  }
  devices_->screen = screen;
  return AsUnknown(screen);
}

// The signature is the platforms' shared one: the POSIX side keeps the statistics.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
host::Ref<IUnknown> PlatformSources::OpenScreenShare(const RecordOptions&, std::shared_ptr<host::FrameStats>, int*,
                                                     int*, std::vector<std::string>*, std::string* error) {
  *error = "--video wayland: there is no Wayland desktop on Windows; --video screen records the screen";
  return {};
}

PlatformSources::CursorFeed PlatformSources::FeedCursor(const RecordOptions& options,
                                                        const host::Ref<host::CursorStream>& cursor,
                                                        std::vector<std::string>*, std::string* error) {
  std::shared_ptr<host::CursorOverlay> overlay;
  if (options.drawCursor && devices_->screen) {
    overlay = std::make_shared<host::CursorOverlay>();
    devices_->screen->DrawCursor(overlay);
  }
  devices_->cursor = host::Win32CursorFeed::Start(cursor, overlay, error);
  return devices_->cursor ? CursorFeed::kFed : CursorFeed::kFailed;
}

host::Ref<host::DataItemStream> PlatformSources::OpenKeys(const RecordOptions& options,
                                                          const std::shared_ptr<host::RecordingClock>& clock,
                                                          std::string* why) {
  // As with X11, real keystrokes come with the screen; the test pattern gets scripted ones.
  if (options.video != VideoSource::kX11) return {};
  auto keys = host::DataItemStream::Create(fourcc::kKeyboard, clock);
  devices_->keys = host::Win32KeyFeed::Start(keys, why);
  return devices_->keys ? keys : host::Ref<host::DataItemStream>();
}

host::Ref<IUnknown> PlatformSources::OpenAudioDevice(const RecordOptions& options, const std::string& device,
                                                     std::string* track, std::string* error) {
  host::WasapiAudioSettings audio;
  audio.device = device;
  audio.sampleRate = options.sampleRate;
  audio.channels = options.channels;
  host::Ref<host::WasapiAudioStream> stream = host::WasapiAudioStream::Open(audio, error);
  if (!stream) return {};
  *track = "audio: " + stream->DeviceName();
  devices_->audio.push_back({*track, stream});
  return AsUnknown(stream);
}

std::vector<LostTrack> PlatformSources::LostAudio() const {
  std::vector<LostTrack> lost;
  for (const Devices::DeviceTrack& device : devices_->audio) {
    if (auto reason = device.stream->Lost()) lost.push_back({device.track, *reason});
  }
  return lost;
}

std::optional<std::string> PlatformSources::SourceFailure() const { return std::nullopt; }

void PlatformSources::StopFeeds() {
  devices_->cursor.reset();
  devices_->keys.reset();
}

}  // namespace kelvo::record
