// Passing a control command on to a wrapped stream, as the colour-
// converting source and the cursor capture stream do with what they hold.
#pragma once

#include <cstdint>

#include "common/com_ptr.h"
#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"

namespace kelvo::sources {

// The stream's own answer; E_FAIL without a stream or a control interface.
inline HRESULT PassControlTo(ICaptureStreamEx* stream, uint32_t command, void* data) noexcept {
  if (!stream) return E_FAIL;
  ComPtr<ICaptureStreamControl> control;
  if (stream->QueryInterface(IID_ICaptureStreamControl, control.ReleaseAndGetVoidAddress()) != S_OK || !control) {
    return E_FAIL;
  }
  return control->Control(command, data);
}

}  // namespace kelvo::sources
