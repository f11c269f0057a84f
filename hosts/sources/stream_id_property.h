// How a host stream answers GetProperty: the stream id is the one property
// it has.
#pragma once

#include <cstdint>

#include "kelvo/kelvo.h"

namespace kelvo::host {

// `streamId` for kPropertyStreamId; E_FAIL for any other property, E_POINTER for no buffer.
inline HRESULT AnswerStreamId(uint32_t id, StreamProperty* buffer, int32_t streamId) noexcept {
  if (!buffer) return E_POINTER;
  if (id != kPropertyStreamId) return E_FAIL;
  buffer->streamId = streamId;
  return S_OK;
}

}  // namespace kelvo::host
