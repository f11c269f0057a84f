// The encoder configuration list that ObjBroker makes for
// CLSID_EncoderConfigList: reads the configuration file (plugin_listing.h
// gives its form) and hands out, per FOURCC, the plug-in libraries that
// offer it.
#pragma once

#include <deque>
#include <vector>

#include "com_object.h"
#include "kelvo/interfaces.h"
#include "plugin_listing.h"

namespace broker {

class EncoderConfigList final : public ComObject<EncoderConfigList, IEncoderConfigList> {
 public:
  // The only mode there is: read the configuration from the file at the path.
  static constexpr int32_t kReadFromFile = 2;

  EncoderConfigList() = default;

  void* FindInterface(REFIID iid) noexcept;

  // Replaces what an earlier Load read. S_OK when the file was read; a
  // missing or malformed file (E_FAIL), a null path (E_POINTER) or another
  // mode (E_NOTIMPL) leave the list empty, with a log line.
  HRESULT Load(const KelvoChar* path, int32_t mode) noexcept override;
  // Forgets the configuration and every array handed out.
  HRESULT Unload() noexcept override;
  HRESULT Reserved5() noexcept override;  // E_NOTIMPL
  HRESULT Reserved6() noexcept override;  // E_NOTIMPL
  // One entry per listed plug-in that offers the key, in file order, or
  // null with *count 0. Every array stays valid until Unload or release.
  const kelvo::ConfigEntry* GetEntries(uint32_t fourcc, int32_t* count) noexcept override;

 private:
  friend class ComObject<EncoderConfigList, IEncoderConfigList>;
  ~EncoderConfigList() = default;

  std::vector<PluginListing> listings_;
  std::deque<std::vector<kelvo::ConfigEntry>> handedOut_;
};

}  // namespace broker
