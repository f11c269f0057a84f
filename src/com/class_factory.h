// CFactory: the class factory that DllGetClassObject hands out for one row
// of the class table.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "com/class_table.h"
#include "kelvo/com_types.h"

namespace kelvo::com {

class CFactory final : public IClassFactory {
 public:
  // Born with one reference, the caller's.
  explicit CFactory(const ClassTableRow* row) noexcept : row_(row) {}

  HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG AddRef() noexcept override;
  ULONG Release() noexcept override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override;
  HRESULT LockServer(BOOL lock) noexcept override;

 private:
  ~CFactory() = default;

  std::atomic<int32_t> referenceCount_{1};
  const ClassTableRow* row_;
};

// The steps of a DllGetClassObject export over the library's own table.
HRESULT GetClassObject(const ClassTableRow* rows, size_t rowCount, REFCLSID classId, REFIID iid, void** out) noexcept;

}  // namespace kelvo::com
