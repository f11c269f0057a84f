#include "adapters/component_library.h"

#include "common/dynamic_library.h"

namespace kelvo::platform {

QvCreateInstanceFn FindComponentLibrary() noexcept {
  LibraryHandle library = LoadLibraryByName(KELVO_TEXT("ObjBroker.dll"));
  if (!library) return nullptr;
  return reinterpret_cast<QvCreateInstanceFn>(FindExport(library, "QvCreateInstance"));
}

}  // namespace kelvo::platform
