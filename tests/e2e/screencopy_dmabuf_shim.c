/* Test harness only: preloaded into the wlroots screen-cast portal backend
 * when the compositor renders in software. Such a compositor's screencopy
 * frames announce only a shared-memory buffer, and that backend refuses to
 * start a cast until a frame has also announced a dmabuf format. This shim
 * adds that announcement, with the shared-memory format, just before each
 * frame's buffer_done, so the backend goes on and uses shared memory.
 * Only one screencopy frame is in flight at a time in that backend, so one
 * saved listener serves. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

struct wl_proxy;
const char* wl_proxy_get_class(struct wl_proxy* proxy);

/* zwlr_screencopy_frame_v1's events, in protocol order. */
struct frame_listener {
  void (*buffer)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height, uint32_t stride);
  void (*flags)(void* data, struct wl_proxy* frame, uint32_t flags);
  void (*ready)(void* data, struct wl_proxy* frame, uint32_t sec_hi, uint32_t sec_lo, uint32_t nsec);
  void (*failed)(void* data, struct wl_proxy* frame);
  void (*damage)(void* data, struct wl_proxy* frame, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void (*linux_dmabuf)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height);
  void (*buffer_done)(void* data, struct wl_proxy* frame);
};

static const struct frame_listener* original;
static uint32_t shm_format, shm_width, shm_height;
static int dmabuf_seen;

/* wl_shm's two 32-bit formats are 0 and 1; every other one is already a DRM code. */
static uint32_t drm_format(uint32_t shm) {
  if (shm == 0) return 0x34325241; /* AR24 */
  if (shm == 1) return 0x34325258; /* XR24 */
  return shm;
}

static void on_buffer(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height,
                      uint32_t stride) {
  shm_format = format;
  shm_width = width;
  shm_height = height;
  dmabuf_seen = 0;
  original->buffer(data, frame, format, width, height, stride);
}
static void on_flags(void* data, struct wl_proxy* frame, uint32_t flags) { original->flags(data, frame, flags); }
static void on_ready(void* data, struct wl_proxy* frame, uint32_t hi, uint32_t lo, uint32_t nsec) {
  original->ready(data, frame, hi, lo, nsec);
}
static void on_failed(void* data, struct wl_proxy* frame) { original->failed(data, frame); }
static void on_damage(void* data, struct wl_proxy* frame, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  original->damage(data, frame, x, y, w, h);
}
static void on_linux_dmabuf(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height) {
  dmabuf_seen = 1;
  original->linux_dmabuf(data, frame, format, width, height);
}
static void on_buffer_done(void* data, struct wl_proxy* frame) {
  if (!dmabuf_seen) original->linux_dmabuf(data, frame, drm_format(shm_format), shm_width, shm_height);
  original->buffer_done(data, frame);
}

static const struct frame_listener shim = {on_buffer, on_flags,        on_ready,      on_failed,
                                           on_damage, on_linux_dmabuf, on_buffer_done};

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data) {
  static int (*next)(struct wl_proxy*, void (**)(void), void*);
  if (!next) *(void**)(&next) = dlsym(RTLD_NEXT, "wl_proxy_add_listener");
  if (strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") == 0) {
    original = (const struct frame_listener*)implementation;
    return next(proxy, (void (**)(void)) & shim, data);
  }
  return next(proxy, implementation, data);
}
