// The screen through DXGI Desktop Duplication, or GDI where the system
// offers no duplication. The cursor, keystrokes and audio devices of
// Windows are not read here yet: the cursor and keys fall back to the
// synthetic ones with a note, an audio device is refused.
#include "capture_sources_platform.h"

#include "desktop_duplication.h"
#include "gdi_screen_grab.h"
#include "screen_grab_stream.h"

namespace kelvo::record {

struct PlatformSources::Devices {};

PlatformSources::PlatformSources() : devices_(std::make_unique<Devices>()) {}
PlatformSources::~PlatformSources() = default;

std::optional<std::string> PlatformSources::AbsentSource(const RecordOptions& options) {
  if (options.audio == AudioSource::kDevices) {
    return "--audio " + (options.audioDevices.empty() ? std::string("default") : options.audioDevices.front()) +
           ": this Windows build records no audio device; --audio takes sine or none";
  }
  return std::nullopt;
}

host::Ref<IUnknown> PlatformSources::OpenScreen(const RecordOptions&, std::shared_ptr<host::FrameStats> stats,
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
  return host::Ref<IUnknown>::Share(static_cast<ICaptureStreamEx*>(screen.Get()));
}

host::Ref<IUnknown> PlatformSources::OpenScreenShare(const RecordOptions&, std::shared_ptr<host::FrameStats>, int*,
                                                     int*, std::vector<std::string>*, std::string* error) {
  *error = "--video wayland: there is no Wayland desktop on Windows; --video screen records the screen";
  return {};
}

PlatformSources::CursorFeed PlatformSources::FeedCursor(const RecordOptions& options,
                                                        const host::Ref<host::CursorStream>& cursor,
                                                        std::vector<std::string>* notes, std::string*) {
  if (options.drawCursor) notes->push_back("the cursor is not drawn into the picture on Windows yet");
  if (cursor) notes->push_back("the cursor is not read on Windows yet: the 'mice' stream is synthetic");
  return CursorFeed::kSynthetic;
}

host::Ref<host::DataItemStream> PlatformSources::OpenKeys(const RecordOptions& options,
                                                          const std::shared_ptr<host::RecordingClock>&,
                                                          std::string* why) {
  if (options.video == VideoSource::kX11) *why = "keystrokes are not read on Windows yet";
  return {};
}

host::Ref<IUnknown> PlatformSources::OpenAudioDevice(const RecordOptions&, const std::string&, std::string*,
                                                     std::string* error) {
  *error = "this Windows build records no audio device";
  return {};
}

std::vector<LostTrack> PlatformSources::LostAudio() const { return {}; }

std::optional<std::string> PlatformSources::SourceFailure() const { return std::nullopt; }

void PlatformSources::StopFeeds() {}

}  // namespace kelvo::record
