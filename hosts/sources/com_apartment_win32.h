// COM on the calling thread, for as long as the object lives: the
// multithreaded apartment, which the audio device objects are used from.
#pragma once

#include <objbase.h>

namespace kelvo::host {

class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

}  // namespace kelvo::host
