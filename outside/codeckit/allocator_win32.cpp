/*
 * Allocates with the Microsoft runtime's _aligned_malloc, whose blocks must go back through
 * _aligned_free, not free.
 */
#include <malloc.h>

#include "allocator_alignment.h"
#include "codeckit.h"

extern "C" void* ck_malloc(size_t size) {
  const size_t rounded = codeckit::RoundToAlignment(size);
  return rounded == 0 ? nullptr : _aligned_malloc(rounded, codeckit::kAlignment);
}

extern "C" void ck_free(void* pointer) { _aligned_free(pointer); }
