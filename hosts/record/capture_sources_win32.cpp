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

// Keeps the open screen for the cursor overlay, and owns the two feeds until StopFeeds or
// destruction.
struct PlatformSources::Devices {
  host::Ref<host::ScreenGrabStream> screen;
  std::unique_ptr<host::Win32CursorFeed> cursor;
  std::unique_ptr<host::Win32KeyFeed> keys;
};

PlatformSources::PlatformSources() : devices_(std::make_unique<Devices>()) {}
PlatformSources::~PlatformSources() { StopFeeds(); }

// Refuses nothing in advance; a request for a Wayland share is turned down in OpenScreenShare.
std::optional<std::string> PlatformSources::AbsentSource(const RecordOptions&) { return std::nullopt; }

// Tries Desktop Duplication first and GDI second, and fails only when both do, giving both
// reasons. The options are not read here. The method in use is added to the notes in either case.
OpenedScreen PlatformSources::OpenScreen(const RecordOptions&, std::shared_ptr<host::FrameStats> stats,
                                         std::vector<std::string>* notes, std::string* error) {
  std::string duplicationWhy;
  std::unique_ptr<host::ScreenGrabber> grabber = host::OpenDesktopDuplication(&duplicationWhy);
  if (!grabber) {
    std::string gdiWhy;
    grabber = host::OpenGdiScreenGrab(&gdiWhy);
    if (!grabber) {
      *error = "no way to read the screen: " + duplicationWhy + "; " + gdiWhy;
      return {};
    }
    // The reason duplication failed goes into the note, as the recording itself still succeeds.
    notes->push_back("screen through " + grabber->Method() + " (" + duplicationWhy + ")");
  } else {
    notes->push_back("screen through " + grabber->Method());
  }
  // The grabber moves into the stream, so its method has to be read for the notes before this
  // line.
  auto screen = host::ScreenGrabStream::Create(std::move(grabber), std::move(stats));
  devices_->screen = screen;
  return {AsUnknown(screen), screen->Width(), screen->Height(), "screen"};
}

// The signature is the platforms' shared one: the POSIX side keeps the statistics.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
OpenedScreen PlatformSources::OpenScreenShare(const RecordOptions&, std::shared_ptr<host::FrameStats>,
                                              std::vector<std::string>*, std::string* error) {
  *error = "--video wayland: there is no Wayland desktop on Windows; --video screen records the screen";
  // The null stream makes AddScreen fail, and Create then returns the error set above.
  return {};
}

bool PlatformSources::FeedCursor(const RecordOptions&, const host::Ref<host::CursorStream>& cursor,
                                 const std::shared_ptr<host::CursorOverlay>& overlay, std::string* error) {
  // Attached before the feed starts, so the overlay is in place when the first pointer data
  // arrives. Without an overlay the pictures are left alone.
  if (overlay && devices_->screen) devices_->screen->DrawCursor(overlay);
  devices_->cursor = host::Win32CursorFeed::Start(cursor, overlay, error);
  return devices_->cursor != nullptr;
}

bool PlatformSources::FeedKeys(const RecordOptions&, const host::Ref<host::DataItemStream>& keys, std::string* why) {
  // The feed is stored even when null, which replaces any earlier one and serves as the result on
  // the next line.
  devices_->keys = host::Win32KeyFeed::Start(keys, why);
  return devices_->keys != nullptr;
}

OpenedAudio PlatformSources::OpenAudioDevice(const RecordOptions& options, const std::string& device,
                                             std::string* error) {
  host::WasapiAudioSettings audio;
  audio.device = device;
  audio.sampleRate = options.sampleRate;
  audio.channels = options.channels;
  host::Ref<host::WasapiAudioStream> stream = host::WasapiAudioStream::Open(audio, error);
  if (!stream) return {};
  // The function shares ownership of the stream, so asking about a lost device stays valid for as
  // long as the track list exists.
  return {AsUnknown(stream), stream->DeviceName(), [stream] { return stream->Lost(); }};
}

// No screen failure is reported through this call on Windows. A lost audio device shows up through
// its track's own function instead.
std::optional<std::string> PlatformSources::SourceFailure() const { return std::nullopt; }

// Destroying the feed objects is what stops them; calling this twice, or before a feed has
// started, does nothing more.
void PlatformSources::StopFeeds() {
  devices_->cursor.reset();
  devices_->keys.reset();
}

}  // namespace kelvo::record
