// The way to the in-house component library, ObjBroker, which makes the
// muxer factory and the encoder configuration list.
#pragma once

#include "kelvo/interfaces.h"

namespace kelvo::adapters {

// Loads the library from the engine's own directory (it stays loaded) and
// gives its creation export, or null when either is missing.
QvCreateInstanceFn FindComponentLibrary() noexcept;

}  // namespace kelvo::adapters
