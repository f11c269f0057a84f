#include "com/unknown.h"

#include "kelvo/identifiers.h"

namespace scombase {

namespace {
// Counts are returned as the unsigned value, but never below 1 while the
// object lives.
ULONG AtLeastOne(int32_t count) noexcept {
  const auto value = static_cast<ULONG>(count);
  return value < 1 ? 1 : value;
}
}  // namespace

CUnknown::CUnknown(IUnknown* outer) noexcept
    : outer_(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {}

IUnknown* CUnknown::InnerUnknown() noexcept {
  return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this));
}

bool CUnknown::IsOwnOuter() const noexcept {
  return outer_ == reinterpret_cast<const IUnknown*>(static_cast<const INonDelegatingUnknown*>(this));
}

HRESULT CUnknown::InnerQueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (kelvo::SameGuid(iid, kelvo::IID_IUnknown)) {
    *out = InnerUnknown();
    InnerAddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::InnerAddRef() noexcept { return AtLeastOne(++referenceCount_); }

ULONG CUnknown::InnerRelease() noexcept {
  const int32_t count = --referenceCount_;
  if (count == 0) {
    delete this;
    return 0;
  }
  return AtLeastOne(count);
}

// The outer unknown of a system object is its own inner unknown; calling
// the inner operations directly keeps the calls type-correct.
HRESULT CUnknown::OuterQueryInterface(REFIID iid, void** out) noexcept {
  return IsOwnOuter() ? InnerQueryInterface(iid, out) : outer_->QueryInterface(iid, out);
}

ULONG CUnknown::OuterAddRef() noexcept { return IsOwnOuter() ? InnerAddRef() : outer_->AddRef(); }

ULONG CUnknown::OuterRelease() noexcept { return IsOwnOuter() ? InnerRelease() : outer_->Release(); }

}  // namespace scombase
