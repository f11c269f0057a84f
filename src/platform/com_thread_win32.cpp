/*
 * Thin calls into COM; a successful InitializeCom needs one UninitializeCom on the same thread.
 */
#include <windows.h>
#include <objbase.h>

#include "platform/com_thread.h"

namespace kelvo::platform {

void InitializeCom() noexcept { CoInitialize(nullptr); }
void UninitializeCom() noexcept { CoUninitialize(); }

}  // namespace kelvo::platform
