/*
 * Hands out class factories and lets them make objects. GetClassObject finds the table row for a
 * class id and wraps it in a CFactory, whose CreateInstance later calls that row's creator. The
 * factory keeps only a pointer to the row, so the table must outlive it.
 */
#include "com/class_factory.h"

#include <new>

#include "com/module_state.h"
#include "kelvo/identifiers.h"

namespace kelvo::com {

namespace {
bool IsFactoryInterface(REFIID iid) noexcept { return SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_IClassFactory); }
}  // namespace

HRESULT CFactory::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (IsFactoryInterface(iid)) {
    AddRef();
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CFactory::AddRef() noexcept { return static_cast<ULONG>(++referenceCount_); }

ULONG CFactory::Release() noexcept {
  // The decrement's own result is tested; with a second read of the counter, two threads releasing
  // at once could both see 0.
  const int32_t count = --referenceCount_;
  if (count == 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

HRESULT CFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept {
  // An outer object must ask for IUnknown, since it needs the new object's inner unknown to
  // control its lifetime.
  if (outer && !SameGuid(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  if (!out) return E_POINTER;
  HRESULT result = S_OK;
  scombase::INonDelegatingUnknown* object = row_->creator(outer, &result);
  if (result < 0) return result;
  if (!object) return E_OUTOFMEMORY;
  // The creator's reference goes once the caller holds its own: a failed
  // query destroys the object.
  const HRESULT answer = object->InnerQueryInterface(iid, out);
  // After a successful query the count falls from 2 to 1, the caller's; after a failed one from 1
  // to 0.
  object->InnerRelease();
  return answer;
}

HRESULT CFactory::LockServer(BOOL lock) noexcept {
  if (lock) {
    ++ServerLockCount();
  } else {
    --ServerLockCount();
  }
  return S_OK;
}

HRESULT GetClassObject(const ClassTableRow* rows, size_t rowCount, REFCLSID classId, REFIID iid, void** out) noexcept {
  // Tested before the search, so an unsupported interface gives E_NOINTERFACE even for an unknown
  // class id.
  if (!IsFactoryInterface(iid)) return E_NOINTERFACE;
  if (!out) return E_POINTER;
  for (size_t i = 0; i < rowCount; ++i) {
    if (!SameGuid(*rows[i].classId, classId)) continue;
    auto* factory = new (std::nothrow) CFactory(&rows[i]);
    *out = static_cast<IClassFactory*>(factory);
    return factory ? S_OK : E_OUTOFMEMORY;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace kelvo::com
