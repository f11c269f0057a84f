// A screen share granted by the desktop's screen-cast portal over the
// session bus: a session is made, the sources are chosen (by the desktop's
// dialog where it shows one, or at once with a restore token from an
// earlier grant) and started, and the portal opens a PipeWire connection
// that reaches the shared node. The share lasts as long as this object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvo::host {

struct ScreencastRequest {
  std::string restoreToken;    // from an earlier grant; empty: the user is asked
  bool embedCursor = true;     // the pointer drawn into the frames, where the portal can
  double answerSeconds = 300;  // how long the user may take over the dialog
  // Asked often while waiting for the desktop; true gives the share up (Ctrl-C).
  std::function<bool()> abandoned;
};

class PortalScreencast {
 public:
  // Null with the reason: no session bus, no portal, refused or failed.
  static std::unique_ptr<PortalScreencast> Open(const ScreencastRequest& request, std::string* error);
  ~PortalScreencast();
  PortalScreencast(const PortalScreencast&) = delete;
  PortalScreencast& operator=(const PortalScreencast&) = delete;

  uint32_t NodeId() const { return nodeId_; }
  // The PipeWire connection to the shared node, handed over once; -1 after that.
  int TakeRemote();
  // What to keep for the next share without asking; empty where the portal gives none.
  const std::string& RestoreToken() const { return restoreToken_; }
  // Whether the pointer is in the frames.
  bool CursorEmbedded() const { return cursorEmbedded_; }

  struct Bus;

 private:
  PortalScreencast();

  std::unique_ptr<Bus> bus_;
  std::string session_;
  uint32_t nodeId_ = 0;
  int remote_ = -1;
  std::string restoreToken_;
  bool cursorEmbedded_ = false;
};

}  // namespace kelvo::host
