// Keeps the library that holds an address loaded until the process ends:
// a callback handed to a library that outlives ours must stay mapped.
#pragma once

namespace kelvo::outside {

void PinLibraryOf(const void* address) noexcept;

}  // namespace kelvo::outside
