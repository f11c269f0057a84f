// The reference count and interface lookup shared by ObjBroker's objects:
// one count per object, QueryInterface answered from the derived class's
// FindInterface, the object deleted with its last reference.
#pragma once

#include <atomic>

#include "kelvo/com_types.h"

namespace broker {

// Derived must provide `void* FindInterface(REFIID iid) noexcept`, which
// gives the interface part for iid (IUnknown included) or null, and must
// make ComObject a friend when its destructor is private. An object starts
// with one reference: its creator's.
template <typename Derived, typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() noexcept = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = static_cast<Derived*>(this)->FindInterface(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() noexcept override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() noexcept override {
    const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ~ComObject() = default;

 private:
  std::atomic<ULONG> count_{1};
};

}  // namespace broker
