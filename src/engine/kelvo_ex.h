// CKelvoEx: the engine object that a host creates. It holds the table of
// encoding filters, the output settings and the muxer, and drives one
// recording at a time.
#pragma once

#include <cstdint>

#include "com/unknown.h"
#include "common/com_ptr.h"
#include "kelvo/interfaces.h"

namespace kelvo::engine {

inline constexpr int32_t kMaxStreams = 256;
inline constexpr int32_t kOutputPathCapacity = 1024;  // code units, terminator included

class CKelvoEx final : public scombase::CUnknown, public IKelvoEx {
 public:
  CKelvoEx() noexcept;
  // A recording still held at the last release is stopped as Stop does.
  ~CKelvoEx() override;

  SCOMBASE_FORWARD_IUNKNOWN
  HRESULT InnerQueryInterface(REFIID iid, void** out) noexcept override;

  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  HRESULT Stop() noexcept override;
  HRESULT AddCaptureStream(IUnknown* stream, const CaptureSettings* settings) noexcept override;
  HRESULT SetMuxer(IMuxer* muxer) noexcept override;
  HRESULT SetOutputFile(const KelvoChar* path, int32_t muxerType) noexcept override;
  HRESULT SetExtraValues(int64_t value1, int64_t value2) noexcept override;
  HRESULT Pause() noexcept override;
  HRESULT Resume() noexcept override;

 private:
  // Stream admission: each gives the filter to append, or null.
  ComPtr<IEncodeFilter> AdmitExtraData(ICaptureStreamEx* source) noexcept;
  ComPtr<IEncodeFilter> AdmitAudio(ICaptureStreamEx* source, const CaptureSettings& settings) noexcept;
  ComPtr<IEncodeFilter> AdmitVideo(IUnknown* stream, ComPtr<ICaptureStreamEx>& source, CaptureSettings& settings,
                                   int32_t streamId) noexcept;
  void AppendFilter(ComPtr<IEncodeFilter> filter, int32_t streamId) noexcept;

  void CreateMuxerFromFactory() noexcept;
  void RegisterFilter(int32_t index, ComPtr<IEncodeFilter>& videoFilter, ComPtr<IEncodeFilter>& cursorFilter) noexcept;
  static void PairVideoWithCursor(IEncodeFilter* videoFilter, IEncodeFilter* cursorFilter) noexcept;

  friend struct EngineTableAccess;  // tests put filter doubles into the table

  ComPtr<IEncodeFilter> streamTable_[kMaxStreams];
  int32_t streamIds_[kMaxStreams] = {};
  int32_t streamCount_ = 0;
  KelvoChar outputPath_[kOutputPathCapacity] = {};
  int64_t extraValues_[2] = {};
  int32_t muxerType_ = 0;
  ComPtr<IMuxer> muxer_;
  // Set once Start has let the filters go, cleared by Stop: the workers
  // then write to the muxer streams that Start handed out.
  bool recording_ = false;
};

// The class table's creator: a new engine holding one reference.
scombase::INonDelegatingUnknown* CreateKelvoEx(IUnknown* outer, HRESULT* result) noexcept;

}  // namespace kelvo::engine
