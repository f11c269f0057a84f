// CMuxerFactory: collects the engine's stream announcements and the output
// settings and makes a CMuxer of the asked type for the output path.
#pragma once

#include <cstdint>

#include "com_object.h"
#include "common/text.h"
#include "kelvo/interfaces.h"

namespace broker::mux {

class CMuxerFactory final : public ComObject<CMuxerFactory, IMuxerFactory> {
 public:
  CMuxerFactory() noexcept = default;

  void* FindInterface(REFIID iid) noexcept;

  // IMuxerFactory
  HRESULT Reserved() noexcept override;
  HRESULT AddStreamInfo(const kelvo::SettingsHead* head) noexcept override;
  HRESULT SetOutput(int32_t muxerType, const KelvoChar* path) noexcept override;
  // Fails with a log line for an unknown type or a missing path.
  HRESULT CreateMuxer(IMuxer** muxer) noexcept override;

 private:
  friend class ComObject<CMuxerFactory, IMuxerFactory>;
  ~CMuxerFactory() = default;

  int announced_ = 0;  // only counted, for the log line; the muxer gets its streams by AddStream
  int32_t muxerType_ = 0;
  kelvo::common::KString path_;
};

}  // namespace broker::mux
