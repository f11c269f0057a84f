// The component-object plumbing of the host's own objects: one reference
// count, QueryInterface over the interfaces a class lists, and the mapping
// from each public interface to its identifier.
#pragma once

#include <atomic>
#include <cstdint>

#include "kelvo/kelvo.h"

namespace kelvo::host {

template <typename Interface>
struct InterfaceId;

#define KELVO_HOST_INTERFACE_ID(Interface, iid) \
  template <>                                   \
  struct InterfaceId<Interface> {               \
    static const GUID& Get() { return iid; }    \
  }

KELVO_HOST_INTERFACE_ID(IKelvoEx, IID_IKelvoEx);
KELVO_HOST_INTERFACE_ID(ICaptureStreamEx, IID_ICaptureStreamEx);
KELVO_HOST_INTERFACE_ID(ICaptureStreamControl, IID_ICaptureStreamControl);
KELVO_HOST_INTERFACE_ID(ICaptureStreamProperty, IID_ICaptureStreamProperty);
KELVO_HOST_INTERFACE_ID(IFramePushSource, IID_IFramePushSource);
KELVO_HOST_INTERFACE_ID(ICaptureStreamPushFrameHandler, IID_ICaptureStreamPushFrameHandler);
KELVO_HOST_INTERFACE_ID(IClassFactory, IID_IClassFactory);

#undef KELVO_HOST_INTERFACE_ID

// Derive with the interfaces to answer; the first one also answers IUnknown.
// Objects are made with new, start with one reference for their creator and
// delete themselves at the last Release.
template <typename First, typename... Rest>
class HostObject : public First, public Rest... {
 public:
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (SameGuid(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      Find<First, Rest...>(iid, out);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  ULONG AddRef() noexcept override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

  ULONG Release() noexcept override {
    const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  HostObject() = default;
  virtual ~HostObject() = default;

 private:
  template <typename I, typename... More>
  void Find(REFIID iid, void** out) noexcept {
    if (SameGuid(iid, InterfaceId<I>::Get())) {
      *out = static_cast<I*>(this);
      return;
    }
    if constexpr (sizeof...(More) > 0) Find<More...>(iid, out);
  }

  std::atomic<ULONG> references_{1};
};

}  // namespace kelvo::host
