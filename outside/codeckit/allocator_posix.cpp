/*
 * Allocates with aligned_alloc, whose size is first rounded to a multiple of the alignment; free
 * releases it.
 */
#include <cstdlib>

#include "allocator_alignment.h"
#include "codeckit.h"

extern "C" void* ck_malloc(size_t size) {
  const size_t rounded = codeckit::RoundToAlignment(size);
  return rounded == 0 ? nullptr : std::aligned_alloc(codeckit::kAlignment, rounded);
}

extern "C" void ck_free(void* pointer) { std::free(pointer); }
