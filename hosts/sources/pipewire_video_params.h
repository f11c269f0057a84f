// The parameters a PipeWire video stream negotiates with: raw 32-bit
// B G R x / B G R A frames in shared memory. Built in C: the SPA builder
// macros rely on compound literals, which C++ lacks.
#pragma once

#include <spa/pod/pod.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The formats one side offers: BGRx or BGRA at any size and rate
// (preferred: width x height at rate frames per second). Null when the
// buffer is too small.
const struct spa_pod* kelvo_pw_video_formats(uint8_t* buffer, uint32_t capacity, uint32_t width, uint32_t height,
                                             uint32_t rate);
// One fixed format (for a producer): BGRx, width x height at rate.
const struct spa_pod* kelvo_pw_video_format(uint8_t* buffer, uint32_t capacity, uint32_t width, uint32_t height,
                                            uint32_t rate);
// Buffers of memory the process can map (plain or file-backed), one plane of stride x height.
const struct spa_pod* kelvo_pw_video_buffers(uint8_t* buffer, uint32_t capacity, uint32_t stride, uint32_t height);

struct kelvo_pw_video_size {
  uint32_t width;
  uint32_t height;
  uint32_t format;  // an spa_video_format
};
// The size and format of a negotiated raw video format; 0 on success.
int kelvo_pw_parse_video_format(const struct spa_pod* format, struct kelvo_pw_video_size* size);

#ifdef __cplusplus
}
#endif
