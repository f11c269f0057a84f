// A reply, error or event that xcb allocated for the caller, freed with
// the C allocator when its owner goes. Null when xcb gave none.
#pragma once

#include <cstdlib>
#include <memory>

namespace kelvo::host {

struct XcbFree {
  void operator()(void* allocated) const { std::free(allocated); }
};

template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace kelvo::host
