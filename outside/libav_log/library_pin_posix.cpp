#include <dlfcn.h>

#include "library_pin.h"

namespace kelvo::outside {

void PinLibraryOf(const void* address) noexcept {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return;
  // A reference that is never given back; RTLD_NODELETE outlasts a dlclose of every other one.
  dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace kelvo::outside
