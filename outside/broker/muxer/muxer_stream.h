// CMuxerStream: one stream of a muxer as its filter sees it. It keeps its
// muxer alive while it is held and hands every call to it with its track
// number. Answers IUnknown and IMuxerStreamProperty (id 0: the stream id).
#pragma once

#include "com_object.h"
#include "common/com_ptr.h"
#include "kelvo/interfaces.h"
#include "muxer.h"

namespace broker::mux {

class CMuxerStream final : public ComObject<CMuxerStream, IMuxerStream, IMuxerStreamProperty> {
 public:
  CMuxerStream(kelvo::ComPtr<CMuxer> muxer, int track) noexcept;

  void* FindInterface(REFIID iid) noexcept;

  // IMuxerStream
  HRESULT WriteSample(kelvo::SampleRecord* sample, int64_t extra) noexcept override;
  HRESULT SetCodecHeader(const kelvo::CodecHeader* header) noexcept override;
  // IMuxerStreamProperty
  HRESULT SetProperty(uint32_t id, const kelvo::StreamProperty* record) noexcept override;

 private:
  friend class ComObject<CMuxerStream, IMuxerStream, IMuxerStreamProperty>;
  ~CMuxerStream() = default;

  kelvo::ComPtr<CMuxer> muxer_;
  int track_;
};

}  // namespace broker::mux
