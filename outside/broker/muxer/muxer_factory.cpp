/*
 * Collects an output type and path, then builds a muxer from them. SetOutput must come before
 * CreateMuxer, which fails on an empty path; both values are kept, so another CreateMuxer uses the
 * same ones. Announced streams are only counted for the log, and the real ones are added on the
 * muxer.
 */
#include "muxer_factory.h"

#include <new>

#include "kelvo/identifiers.h"
#include "live_target.h"
#include "muxer.h"
#include "muxer_type.h"
#include "qv_log.h"

namespace broker::mux {

void* CMuxerFactory::FindInterface(REFIID iid) noexcept {
  if (kelvo::SameGuid(iid, kelvo::IID_IUnknown) || kelvo::SameGuid(iid, kelvo::IID_IMuxerFactory)) {
    return static_cast<IMuxerFactory*>(this);
  }
  return nullptr;
}

HRESULT CMuxerFactory::Reserved() noexcept { return S_OK; }

HRESULT CMuxerFactory::AddStreamInfo(const kelvo::SettingsHead* head) noexcept {
  if (!head) return E_POINTER;
  ++announced_;
  return S_OK;
}

// The type is stored unchecked; an unknown value only shows up when CreateMuxer returns E_FAIL.
HRESULT CMuxerFactory::SetOutput(int32_t muxerType, const KelvoChar* path) noexcept {
  if (!path) return E_POINTER;
  try {
    muxerType_ = muxerType;
    path_.assign(path, kelvo::common::TextLength(path));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CMuxerFactory::CreateMuxer(IMuxer** muxer) noexcept {
  // The out pointer is cleared before the checks, so a refused type or path leaves the caller with
  // null.
  if (!muxer) return E_POINTER;
  *muxer = nullptr;
  const std::optional<MuxerType> type = MuxerTypeFromValue(muxerType_);
  if (!type) {
    QvLog_Write(KELVO_TEXT("[CMuxerFactory] Error!!! unknown muxer type %d (1 Matroska, 2 MP4, 3 MPEG-TS)"),
                muxerType_);
    return E_FAIL;
  }
  if (path_.empty()) {
    QvLog_Write(KELVO_TEXT("[CMuxerFactory] Error!!! CreateMuxer without an output path"));
    return E_FAIL;
  }
  try {
    const std::string path = kelvo::common::ToUtf8(path_);
    *muxer = new CMuxer(*type, path);
    // UTF-16: a narrow string is not UTF-8 to the log on every platform.
    const kelvo::common::KString shown = kelvo::common::FromUtf8(MaskedTarget(path));
    QvLog_Write(KELVO_TEXT("[CMuxerFactory] %s muxer for \"%ls\", %d streams announced"), MuxerTypeName(*type),
                shown.c_str(), announced_);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace broker::mux
