#include "x11_screen_stream.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstring>

#include "xcb_reply.h"

namespace kelvo::host {

Ref<X11ScreenStream> X11ScreenStream::Create(const std::string& displayName, std::shared_ptr<FrameStats> stats,
                                             std::string* error, const CaptureChoice& choice) {
  std::unique_ptr<X11Display> display = X11Display::Open(displayName, error);
  if (!display) return {};
  if (display->Depth() != 24 && display->Depth() != 32) {
    *error = "the X screen has depth " + std::to_string(display->Depth()) + "; only 24 and 32 bits are recorded";
    return {};
  }
  std::optional<X11CaptureArea> area = X11CaptureArea::Choose(*display, choice, error);
  if (!area) return {};
  return Ref<X11ScreenStream>::Adopt(new X11ScreenStream(std::move(display), std::move(*area), std::move(stats)));
}

X11ScreenStream::X11ScreenStream(std::unique_ptr<X11Display> display, X11CaptureArea area,
                                 std::shared_ptr<FrameStats> stats)
    : ScreenStream(std::move(stats), SystemClock()),
      display_(std::move(display)),
      area_(std::move(area)),
      grabbed_(area_.Initial()),
      frameBytes_(static_cast<size_t>(display_->Width()) * display_->Height() * 4) {
  AttachSharedMemory();
  if (!shmAddress_) copy_.resize(frameBytes_);
}

X11ScreenStream::~X11ScreenStream() {
  if (shmAddress_) {
    xcb_shm_detach(display_->Connection(), shmSegment_);
    xcb_flush(display_->Connection());
    shmdt(shmAddress_);
  }
}

void X11ScreenStream::AttachSharedMemory() {
  xcb_connection_t* c = display_->Connection();
  if (!XcbReply<xcb_shm_query_version_reply_t>(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr))) {
    return;
  }
  const int id = shmget(IPC_PRIVATE, frameBytes_, IPC_CREAT | 0600);
  if (id < 0) return;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return;
  }
  shmSegment_ = xcb_generate_id(c);
  const XcbReply<xcb_generic_error_t> failure(xcb_request_check(c, xcb_shm_attach_checked(c, shmSegment_, id, 0)));
  // Marked for removal now: the segment goes away with the last detach, even after a crash.
  shmctl(id, IPC_RMID, nullptr);
  if (failure) {
    shmdt(address);
    return;
  }
  shmAddress_ = static_cast<uint8_t*>(address);
}

uint8_t* X11ScreenStream::Grab() {
  xcb_connection_t* c = display_->Connection();
  const std::optional<ScreenRect> rect = area_.Current(*display_);
  if (!rect) {
    if (!xcb_connection_has_error(c)) areaGone_.store(true);
    return nullptr;
  }
  if (rect->Empty()) return nullptr;
  grabbed_ = *rect;
  const auto x = static_cast<int16_t>(rect->x);
  const auto y = static_cast<int16_t>(rect->y);
  const auto width = static_cast<uint16_t>(rect->width);
  const auto height = static_cast<uint16_t>(rect->height);
  if (shmAddress_) {
    const XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, display_->Root(), x, y, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSegment_, 0),
        nullptr));
    return reply ? shmAddress_ : nullptr;
  }
  const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, display_->Root(), x, y, width, height, ~0u), nullptr));
  if (!reply) return nullptr;
  const size_t bytes = static_cast<size_t>(xcb_get_image_data_length(reply.get()));
  std::memcpy(copy_.data(), xcb_get_image_data(reply.get()), bytes < frameBytes_ ? bytes : frameBytes_);
  return copy_.data();
}

std::optional<ScreenStream::Picture> X11ScreenStream::Pull() {
  uint8_t* pixels = Grab();
  if (!pixels) {
    // A lost server answers nothing from now on; the host learns it and stops.
    if (xcb_connection_has_error(display_->Connection())) lost_.store(true);
    return std::nullopt;
  }
  return Picture{
      .pixels = pixels, .width = grabbed_.width, .height = grabbed_.height, .left = grabbed_.x, .top = grabbed_.y};
}

}  // namespace kelvo::host
