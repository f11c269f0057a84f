// POSIX has no COM run time: objects are plain in-process objects.
#include "platform/com_thread.h"

namespace kelvo::platform {

void InitializeCom() noexcept {}
void UninitializeCom() noexcept {}

}  // namespace kelvo::platform
