// The codec library, libcodeckit: a scaler (create, convert-and-scale,
// free) of libswscale's form and a memory allocator. The engine links it at
// build time: by ordinal on Windows (8281, 8293, 8274), by these names on
// POSIX; the allocator by name on both.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Memory that the engine and the encoders exchange (frames the video filter
// owns). Aligned for SIMD access; ck_free(nullptr) does nothing.
void* ck_malloc(size_t size);
void ck_free(void* pointer);
}
