/*
 * Loads an encoder plug-in from the Plugins folder next to the test's own module and searches the
 * record table that its GetEncoders export returns. A failed load or a missing export leaves the
 * table null, and lookups then find nothing.
 */
#include "plugin_library.h"

#include "common/dynamic_library.h"

namespace kelvo::test {

std::string PluginFolder() {
  return common::ToUtf8(common::ModuleDirectoryOf(reinterpret_cast<const void*>(&PluginFolder))) + "/Plugins/";
}

PluginLibrary::PluginLibrary(const std::string& fileName) {
  common::LibraryHandle library = common::LoadLibraryByPath((PluginFolder() + fileName).c_str());
  if (library == nullptr) return;
  auto getEncoders = reinterpret_cast<GetEncodersFn>(common::FindExport(library, "GetEncoders"));
  if (getEncoders != nullptr) table_ = getEncoders();
}

const EncoderInfo* PluginLibrary::Find(uint32_t fourcc) const {
  if (table_ == nullptr) return nullptr;
  // The table has no length; a record whose fourcc is 0 ends it.
  for (const EncoderInfo* record = table_; record->fourcc != 0; ++record) {
    if (record->fourcc == fourcc) return record;
  }
  return nullptr;
}

std::vector<uint32_t> PluginLibrary::Keys() const {
  std::vector<uint32_t> keys;
  if (table_ == nullptr) return keys;
  for (const EncoderInfo* record = table_; record->fourcc != 0; ++record) keys.push_back(record->fourcc);
  return keys;
}

}  // namespace kelvo::test
