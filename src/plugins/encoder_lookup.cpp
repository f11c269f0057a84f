#include "plugins/encoder_lookup.h"

#include <algorithm>
#include <iterator>

#include "adapters/log_service.h"
#include "common/com_ptr.h"
#include "common/dynamic_library.h"
#include "common/text.h"
#include "kelvo/identifiers.h"
#include "plugins/fixed_path.h"

namespace kelvo::plugins {

namespace {

using ConfigPath = FixedPath<KelvoChar, kConfigPathUnits>;
using BaseFolder = FixedPath<KelvoChar, kBaseFolderUnits>;
using AnsiPath = FixedPath<char, kAnsiPathBytes>;

constexpr common::KStringView kConfigFileName = KELVO_TEXT("/Dll_Info_Config.xml");
constexpr std::string_view kPluginFolderName = "/Plugins/";
constexpr uint32_t kInProcess = 1;
// The mode in which the configuration list reads its file.
constexpr int32_t kLoadFromFile = 2;

static_assert(kMaxConfigFolderLength + kConfigFileName.size() == kConfigPathUnits - 1);

enum class Visit { kGoOn, kEndLookup };

// A result of S_FALSE counts as no object, and whatever came with it is let go.
ComPtr<IEncoderConfigList> CreateConfigList(QvCreateInstanceFn createInstance) {
  ComPtr<IEncoderConfigList> list;
  const HRESULT result = createInstance(&CLSID_EncoderConfigList, nullptr, kInProcess, &IID_IEncoderConfigList,
                                        list.ReleaseAndGetVoidAddress());
  if (result == S_FALSE) list.Reset();
  return list;
}

bool BuildConfigPath(ConfigPath& path) {
  adapters::GetConfigFolder(path.data(), kFolderQueryCapacity);
  path.Adopt();
  if (path.Append(kConfigFileName)) return true;
  adapters::Log(KELVO_TEXT("[Qv_EncMgr]FindEncoderInfo Error!!! configuration folder too long:%ls"), path.c_str());
  return false;
}

bool BuildPluginFolder(AnsiPath& folder) {
  BaseFolder base;
  adapters::GetPluginBaseFolder(base.data(), kFolderQueryCapacity);
  base.Adopt();
  if (folder.Append(common::ToAnsi(base.view())) && folder.Append(kPluginFolderName)) return true;
  adapters::Log(KELVO_TEXT("[Qv_EncMgr]FindEncoderInfo Error!!! plug-in folder too long:%ls"), base.c_str());
  return false;
}

// The name ends at its terminator or at the end of the field, whichever
// comes first, so an unterminated entry is never read past.
common::KString EntryName(const ConfigEntry& entry) {
  const KelvoChar* begin = entry.fileName;
  const KelvoChar* end = std::find(begin, begin + std::size(entry.fileName), KelvoChar{0});
  return common::KString(begin, end);
}

uint32_t LowBits(common::LibraryHandle library) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(library)); }

const EncoderInfo* FirstRecordFor(const EncoderInfo* table, uint32_t fourcc) {
  for (const EncoderInfo* record = table; record->fourcc != 0; ++record) {
    if (record->fourcc == fourcc) return record;
  }
  return nullptr;
}

// Loads one listed library and takes its record for the key, if any; the
// library stays loaded unless it has no GetEncoders.
Visit VisitLibrary(const AnsiPath& pluginFolder, const ConfigEntry& entry, uint32_t fourcc,
                   const EncoderInfo*& result) {
  const common::KString name = EntryName(entry);
  AnsiPath path = pluginFolder;
  if (!path.Append(common::ToAnsi(name))) {
    adapters::Log(KELVO_TEXT("[Qv_EncMgr]FindEncoderInfo Error!!! library path too long:%ls"), name.c_str());
    return Visit::kGoOn;
  }
  adapters::Log(KELVO_TEXT("[Qv_EncMgr]FindEncoderInfo dlopen:%ls"), common::FromAnsi(path.view()).c_str());
  const common::LibraryHandle library = common::LoadLibraryByPath(path.c_str());
  adapters::Log(KELVO_TEXT("[Qv_EncMgr]FindEncoderInfo dlopen result:0x%08x"), LowBits(library));
  if (!library) return Visit::kGoOn;
  const auto getEncoders = reinterpret_cast<GetEncodersFn>(common::FindExport(library, "GetEncoders"));
  if (!getEncoders) {
    common::UnloadLibrary(library);
    return Visit::kGoOn;
  }
  const EncoderInfo* table = getEncoders();
  if (!table) return Visit::kEndLookup;
  if (const EncoderInfo* match = FirstRecordFor(table, fourcc)) result = match;
  return Visit::kGoOn;
}

const EncoderInfo* LookUp(QvCreateInstanceFn createInstance, uint32_t fourcc) {
  ComPtr<IEncoderConfigList> list = CreateConfigList(createInstance);
  if (!list) return nullptr;
  ConfigPath configPath;
  if (!BuildConfigPath(configPath)) return nullptr;
  list->Load(configPath.c_str(), kLoadFromFile);
  int32_t count = 0;
  const ConfigEntry* entries = list->GetEntries(fourcc, &count);
  if (count == 0) count = 1;  // a list may report 0 for one entry
  AnsiPath pluginFolder;
  if (!BuildPluginFolder(pluginFolder)) {
    list->Unload();
    return nullptr;
  }
  const EncoderInfo* result = nullptr;
  for (int32_t index = 0; entries && index < count; ++index) {
    // A null table ends the lookup; the list is released without Unload.
    if (VisitLibrary(pluginFolder, entries[index], fourcc, result) == Visit::kEndLookup) return nullptr;
  }
  list->Unload();
  return result;
}

}  // namespace

const EncoderInfo* LookUpEncoder(QvCreateInstanceFn createInstance, uint32_t fourcc) noexcept {
  if (!createInstance) return nullptr;
  try {
    return LookUp(createInstance, fourcc);
  } catch (...) {
    return nullptr;  // out of memory while building a path: no encoder
  }
}

}  // namespace kelvo::plugins
