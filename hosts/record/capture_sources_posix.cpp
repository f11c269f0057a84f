// X11 (the screen through MIT-SHM, the cursor through XFixes, keys through
// X Input 2), the Wayland screen share (portal and PipeWire) and PulseAudio
// devices.
#include "capture_sources_platform.h"

#include <cstdlib>

#include "cursor_overlay.h"
#include "pipewire_video_stream.h"
#include "portal_screencast.h"
#include "pulse_audio_stream.h"
#include "screencast_token.h"
#include "stop_signal.h"
#include "stream_unknown.h"
#include "x11_cursor_feed.h"
#include "x11_key_feed.h"
#include "x11_screen_stream.h"

namespace kelvo::record {

// Holds what must live on after the opening calls return. The screens are kept so that
// SourceFailure can question them later, the two feeds so that StopFeeds can end them.
struct PlatformSources::Devices {
  host::Ref<host::X11ScreenStream> screen;
  std::string displayName;
  std::unique_ptr<host::X11CursorFeed> cursor;
  std::unique_ptr<host::X11KeyFeed> keys;
  // The share outlives its stream's recording: closing it ends the node.
  std::unique_ptr<host::PortalScreencast> screenShare;
  // Declared after the share, so this reference is released before the share is closed.
  host::Ref<host::PipeWireVideoStream> sharedScreen;
};

PlatformSources::PlatformSources() : devices_(std::make_unique<Devices>()) {}
// Runs while devices_ is still whole. The feeds may have been stopped already, which leaves
// nothing to do here.
PlatformSources::~PlatformSources() { StopFeeds(); }

// Nothing is refused up front on this platform; a missing display or server shows when its source
// is opened.
std::optional<std::string> PlatformSources::AbsentSource(const RecordOptions&) { return std::nullopt; }

OpenedScreen PlatformSources::OpenScreen(const RecordOptions& options, std::shared_ptr<host::FrameStats> stats,
                                         std::vector<std::string>* notes, std::string* error) {
  auto screen = host::X11ScreenStream::Create(options.display, std::move(stats), error,
                                              host::CaptureChoice{options.window, options.monitor});
  // An empty result has a null stream, which the caller takes as failure; the reason is already in
  // error.
  if (!screen) return {};
  if (!screen->UsesSharedMemory()) notes->push_back("the X server has no shared memory: frames are copied");
  // Kept for FeedCursor, which attaches the overlay to it, and for SourceFailure.
  devices_->screen = screen;
  devices_->displayName = options.display;
  return {AsUnknown(screen), screen->Width(), screen->Height(), "picture of " + screen->AreaDescription()};
}

// Opens the share in two stages: the portal grants a session, then PipeWire connects to the node
// that session names. Either failure returns a null stream with the reason. Trouble with the
// restore token or the pointer only adds a note, and the recording goes on.
OpenedScreen PlatformSources::OpenScreenShare(const RecordOptions& options, std::shared_ptr<host::FrameStats> stats,
                                              std::vector<std::string>* notes, std::string* error) {
  const std::string tokenPath = ScreencastTokenPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  host::ScreencastRequest request;
  // An empty token is passed when there is no folder to load one from.
  request.restoreToken = tokenPath.empty() ? std::string() : LoadScreencastToken(tokenPath);
  request.embedCursor = options.drawCursor;
  // Passes the function itself, not its present answer, so it can be asked again while the request
  // is pending.
  request.abandoned = StopRequested;
  std::string why;
  // Stored in devices_ rather than in a local, since the session has to stay open after this
  // function returns.
  devices_->screenShare = host::PortalScreencast::Open(request, &why);
  host::PortalScreencast* share = devices_->screenShare.get();
  if (!share) {
    *error = "--video wayland: " + why;
    return {};
  }
  // The token is written only when the portal gave one that differs from the one sent, so an
  // unchanged token leaves the file alone.
  if (!share->RestoreToken().empty() && share->RestoreToken() != request.restoreToken) {
    if (tokenPath.empty()) {
      notes->push_back("no configuration folder ($XDG_CONFIG_HOME, $HOME): the desktop will ask again next time");
    } else if (!SaveScreencastToken(tokenPath, share->RestoreToken(), &why)) {
      notes->push_back(why + ": the desktop will ask again next time");
    }
  }
  if (options.drawCursor && !share->CursorEmbedded()) {
    notes->push_back("the desktop's screen share cannot draw the cursor: recording without it");
  }
  host::PipeWireVideoTarget target;
  target.remoteFd = share->TakeRemote();
  target.nodeId = share->NodeId();
  devices_->sharedScreen = host::PipeWireVideoStream::Connect(target, std::move(stats), &why);
  if (!devices_->sharedScreen) {
    *error = "--video wayland: " + why;
    return {};
  }
  // The picture text stays empty: it is used only in the crop message for a screen opened through
  // OpenScreen.
  return {AsUnknown(devices_->sharedScreen), devices_->sharedScreen->Width(), devices_->sharedScreen->Height(),
          std::string()};
}

bool PlatformSources::FeedCursor(const RecordOptions& options, const host::Ref<host::CursorStream>& cursor,
                                 const std::shared_ptr<host::CursorOverlay>& overlay, std::string* error) {
  // The overlay is attached to the screen before the feed that fills it starts. It is null when
  // the pointer is recorded but not drawn.
  if (overlay && devices_->screen) devices_->screen->DrawCursor(overlay);
  devices_->cursor = host::X11CursorFeed::Start(options.display, cursor, overlay, error);
  return devices_->cursor != nullptr;
}

bool PlatformSources::FeedKeys(const RecordOptions& options, const host::Ref<host::DataItemStream>& keys,
                               std::string* why) {
  devices_->keys = host::X11KeyFeed::Start(options.display, keys, why);
  // A null feed is the failure signal; the reason was written by Start.
  return devices_->keys != nullptr;
}

OpenedAudio PlatformSources::OpenAudioDevice(const RecordOptions& options, const std::string& device,
                                             std::string* error) {
  host::PulseAudioSettings audio;
  audio.source = device;
  audio.sampleRate = options.sampleRate;
  audio.channels = options.channels;
  host::Ref<host::PulseAudioStream> stream = host::PulseAudioStream::Open(audio, error);
  if (!stream) return {};
  // The function holds its own reference to the stream, so it can still be asked for the reason
  // after other holders have let go.
  return {AsUnknown(stream), stream->SourceName(), [stream] { return stream->Lost(); }};
}

// Reports the first cause that applies. Display loss is tested before a closed area, so when both
// hold the message names the display.
std::optional<std::string> PlatformSources::SourceFailure() const {
  if (devices_->screen && devices_->screen->DisplayLost()) {
    // An empty name means the display was left to the environment, so the message names the
    // variable.
    const std::string name = devices_->displayName.empty() ? "$DISPLAY" : devices_->displayName;
    return "the X display " + name + " was lost (the server ended or closed the connection)";
  }
  if (devices_->screen && devices_->screen->AreaGone()) return devices_->screen->AreaDescription() + " was closed";
  if (devices_->sharedScreen) {
    if (auto reason = devices_->sharedScreen->Lost()) return "the Wayland screen share ended: " + *reason;
  }
  return std::nullopt;
}

// Ends only the feeds. The screen and the share stay, so SourceFailure still has something to ask
// afterwards.
void PlatformSources::StopFeeds() {
  devices_->cursor.reset();
  devices_->keys.reset();
}

}  // namespace kelvo::record
