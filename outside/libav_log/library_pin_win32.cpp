/*
 * Pins the module that contains a given address, so Windows keeps it mapped until the process
 * ends.
 */
#include <windows.h>

#include "library_pin.h"

namespace kelvo::outside {

void PinLibraryOf(const void* address) noexcept {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     static_cast<LPCWSTR>(address), &module);
}

}  // namespace kelvo::outside
