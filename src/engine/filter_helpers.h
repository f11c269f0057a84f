// Small pieces the engine's admission and video set-ups share: making a
// filter with the creator's first reference, telling a host stream its
// pixel format, asking a filter for its push-frame handler, and a FOURCC
// as text for the log.
#pragma once

#include <cstdint>
#include <new>

#include "common/com_ptr.h"
#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"

namespace kelvo::engine {

// The creator's first reference, taken through the filter interface.
template <typename Filter, typename... Args>
ComPtr<IEncodeFilter> NewFilter(Args... args) noexcept {
  auto* filter = new (std::nothrow) Filter(args...);
  return filter ? ComPtr<IEncodeFilter>(static_cast<IEncodeFilter*>(filter)) : ComPtr<IEncodeFilter>();
}

inline void SendFourcc(ICaptureStreamControl* control, uint32_t format) noexcept {
  if (control) control->Control(control::kPixelFormat, &format);
}

inline ComPtr<ICaptureStreamPushFrameHandler> PushHandlerOf(IEncodeFilter* filter) noexcept {
  ComPtr<ICaptureStreamPushFrameHandler> handler;
  filter->QueryInterface(IID_ICaptureStreamPushFrameHandler, handler.ReleaseAndGetVoidAddress());
  return handler;
}

// A FOURCC as its four characters, with '?' for what is not printable.
inline void FourccText(uint32_t fourcc, char (&text)[5]) noexcept {
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    text[i] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  text[4] = '\0';
}

}  // namespace kelvo::engine
