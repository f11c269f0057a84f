// The encoder configuration file is the user's: whatever it holds, the
// configuration list reads it without fault and hands out only plug-in
// file names that stay inside the plug-in folder.
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "config_list/config_rules.h"
#include "config_list/encoder_config_list.h"
#include "fuzz_require.h"
#include "memory_file.h"

namespace {

uint32_t Fourcc(const char* code) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(code[i])) << (8 * i);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kelvo::fuzz::MemoryFile file(data, size);
  if (!file.Valid()) return 0;
  auto* list = new broker::EncoderConfigList();
  const kelvo::common::KString path = kelvo::common::FromUtf8(file.Path());
  if (list->Load(path.c_str(), broker::EncoderConfigList::kReadFromFile) == S_OK) {
    for (const char* code : {"C264", "AAC ", "PCM ", "N264", "abcd"}) {
      int32_t count = -1;
      const kelvo::ConfigEntry* entries = list->GetEntries(Fourcc(code), &count);
      FUZZ_REQUIRE(count >= 0 && (count == 0) == (entries == nullptr));
      for (int32_t i = 0; i < count; ++i) {
        const kelvo::ConfigEntry& entry = entries[i];
        size_t length = 0;
        while (length < 260 && entry.fileName[length] != 0) ++length;
        FUZZ_REQUIRE(length < 260);
        FUZZ_REQUIRE(broker::IsPlainFileName(kelvo::common::KStringView(entry.fileName, length)));
      }
    }
  }
  list->Release();
  return 0;
}
