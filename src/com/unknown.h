// The reference-counted base of every component object of the system.
// Each interface part of an object hands QueryInterface, AddRef and Release
// to the object's outer unknown (SCOMBASE_FORWARD_IUNKNOWN), so all parts of
// one object share one count and one lookup.
#pragma once

#include <atomic>
#include <cstdint>

#include "kelvo/com_types.h"

namespace scombase {

// The object's own unknown. Slots 0 to 2 have IUnknown's form, so a pointer
// to it can stand where an IUnknown pointer is expected.
struct INonDelegatingUnknown {
  virtual HRESULT InnerQueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG InnerAddRef() = 0;
  virtual ULONG InnerRelease() = 0;
  // Internal: never reached through a host's table.
  virtual ~INonDelegatingUnknown() = default;
};

class CUnknown : public INonDelegatingUnknown {
 public:
  // A null outer unknown makes the object its own outer unknown; the system
  // never aggregates its objects.
  explicit CUnknown(IUnknown* outer = nullptr) noexcept;
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  // Derived classes may extend: try their own ids first, then call this.
  HRESULT InnerQueryInterface(REFIID iid, void** out) noexcept override;
  // Must not be overridden.
  ULONG InnerAddRef() noexcept final;
  ULONG InnerRelease() noexcept final;

  IUnknown* InnerUnknown() noexcept;

  // The forwarding that every interface part uses.
  HRESULT OuterQueryInterface(REFIID iid, void** out) noexcept;
  ULONG OuterAddRef() noexcept;
  ULONG OuterRelease() noexcept;

 protected:
  // Hands out one interface part with a reference taken through it.
  template <typename Interface>
  static HRESULT AnswerInterface(Interface* part, void** out) noexcept {
    if (!out) return E_POINTER;
    *out = part;
    part->AddRef();
    return S_OK;
  }

 private:
  bool IsOwnOuter() const noexcept;

  IUnknown* outer_;
  std::atomic<int32_t> referenceCount_{0};
};

}  // namespace scombase

// Put into the public section of every class that implements interfaces.
#define SCOMBASE_FORWARD_IUNKNOWN                                                                            \
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override { return OuterQueryInterface(iid, out); } \
  ULONG AddRef() noexcept override { return OuterAddRef(); }                                                 \
  ULONG Release() noexcept override { return OuterRelease(); }
