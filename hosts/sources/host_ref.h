// An owning interface pointer for host code: one reference held, released
// when replaced or destroyed.
#pragma once

#include <utility>

#include "kelvo/kelvo.h"

namespace kelvo::host {

template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already holds (a fresh object, an out pointer).
  static Ref Adopt(T* pointer) noexcept {
    Ref ref;
    ref.pointer_ = pointer;
    return ref;
  }
  // Adds a reference of its own.
  static Ref Share(T* pointer) noexcept {
    if (pointer) pointer->AddRef();
    return Adopt(pointer);
  }
  Ref(const Ref& other) noexcept : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  Ref(Ref&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~Ref() { Reset(); }

  void Reset() noexcept {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }
  T* Get() const noexcept { return pointer_; }
  T* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }
  // For out parameters: drops what is held and hands out the slot.
  T** Put() noexcept {
    Reset();
    return &pointer_;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

  // The same object through another of its interfaces, or empty.
  template <typename U>
  Ref<U> As(REFIID iid) const noexcept {
    Ref<U> other;
    if (pointer_) pointer_->QueryInterface(iid, other.PutVoid());
    return other;
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace kelvo::host
