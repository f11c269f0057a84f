// On POSIX the library's load-time constructor does what DllMain does on
// process attach.
#include "com/module_state.h"

namespace {
__attribute__((constructor)) void AttachKelvoModule() { kelvo::com::OnProcessAttach(); }
}  // namespace
