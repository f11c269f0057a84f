// COM initialisation of the calling thread (single-threaded apartment).
// On POSIX there is no COM run time and these do nothing.
#pragma once

namespace kelvo::platform {

void InitializeCom() noexcept;
void UninitializeCom() noexcept;

}  // namespace kelvo::platform
