// The engine as any host reaches it: the library kelvo.dll (libkelvo.so) from this
// program's own directory, its one export DllGetClassObject, the class
// factory, and IClassFactory::CreateInstance for IKelvoEx.
#pragma once

#include <memory>
#include <string>

#include "host_ref.h"
#include "kelvo/kelvo.h"
#include "runtime_library.h"

namespace kelvo::record {

class EngineLibrary {
 public:
  // Null with a reason when the library or its export is missing.
  static std::unique_ptr<EngineLibrary> Load(std::string* error);
  // The library stays loaded for the rest of the process: engine threads may outlive a careless host.
  ~EngineLibrary() = default;

  host::Ref<IKelvoEx> CreateEngine(std::string* error) const;

 private:
  explicit EngineLibrary(DllGetClassObjectFn getClassObject);

  DllGetClassObjectFn getClassObject_;
};

// "0x80004005 (E_FAIL)".
std::string DescribeResult(HRESULT result);

}  // namespace kelvo::record
