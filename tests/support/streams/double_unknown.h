// Reference counting and interface lookup shared by the test doubles of
// host streams and muxers, written without the system's own object base so
// that the doubles do not take on its faults. A double starts with no
// reference (as the system's objects do) and shows its count, so tests can
// assert who holds it at each step.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "common/com_ptr.h"
#include "kelvo/com_types.h"

namespace kelvo::test {

class DoubleUnknown {
 public:
  DoubleUnknown() = default;
  DoubleUnknown(const DoubleUnknown&) = delete;
  DoubleUnknown& operator=(const DoubleUnknown&) = delete;

  // References held by anyone, the test included.
  int32_t ReferenceCount() const noexcept { return count_.load(); }

 protected:
  virtual ~DoubleUnknown() = default;
  // The interface part answering iid, or null.
  virtual void* FindInterface(REFIID iid) noexcept = 0;

  HRESULT QueryDouble(REFIID iid, void** out) noexcept {
    if (!out) return E_POINTER;
    *out = FindInterface(iid);
    if (!*out) return E_NOINTERFACE;
    AddRefDouble();
    return S_OK;
  }
  ULONG AddRefDouble() noexcept { return static_cast<ULONG>(++count_); }
  ULONG ReleaseDouble() noexcept {
    const int32_t left = --count_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  std::atomic<int32_t> count_{0};
};

// Makes a double; the returned pointer holds the first reference.
template <typename Double, typename... Args>
ComPtr<Double> MakeDouble(Args&&... args) {
  return ComPtr<Double>(new Double(std::forward<Args>(args)...));
}

}  // namespace kelvo::test

// The IUnknown slots of a double, for every interface it implements.
#define KELVO_DOUBLE_IUNKNOWN                                                                        \
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override { return QueryDouble(iid, out); } \
  ULONG AddRef() noexcept override { return AddRefDouble(); }                                        \
  ULONG Release() noexcept override { return ReleaseDouble(); }
