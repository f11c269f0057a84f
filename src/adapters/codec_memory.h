// The engine's way to the codec library's allocator: the blocks of the
// frames that the encoders read, aligned as the codec library wants them.
#pragma once

#include <cstddef>

namespace kelvo::adapters {

// Null when the block cannot be had.
void* AllocateCodecMemory(size_t size) noexcept;
// Null does nothing.
void FreeCodecMemory(void* block) noexcept;

}  // namespace kelvo::adapters
