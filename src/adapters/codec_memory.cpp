/*
 * Pairs ck_malloc with ck_free: a block from one must go back through the other.
 */
#include "adapters/codec_memory.h"

#include "codeckit.h"

namespace kelvo::adapters {

void* AllocateCodecMemory(size_t size) noexcept { return ck_malloc(size); }

void FreeCodecMemory(void* block) noexcept { ck_free(block); }

}  // namespace kelvo::adapters
