/*
 * Loads the component library by name and looks up its creation function; the caller must test the
 * result for null.
 */
#include "adapters/component_library.h"

#include "common/dynamic_library.h"

namespace kelvo::adapters {

QvCreateInstanceFn FindComponentLibrary() noexcept {
  common::LibraryHandle library = common::LoadLibraryByName(KELVO_TEXT("ObjBroker.dll"));
  if (!library) return nullptr;
  return reinterpret_cast<QvCreateInstanceFn>(common::FindExport(library, "QvCreateInstance"));
}

}  // namespace kelvo::adapters
