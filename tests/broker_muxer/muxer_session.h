// Muxer objects as the engine gets them: ObjBroker loaded by name, its
// QvCreateInstance asked for the muxer factory; settings heads, codec
// headers and sample records built the way the filters build them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/com_ptr.h"
#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"
#include "kelvo/records.h"
#include "media_fixture.h"

namespace muxer_test {

using kelvo::ComPtr;

// ObjBroker's export; the library stays loaded.
QvCreateInstanceFn BrokerCreateInstance();
ComPtr<IMuxerFactory> CreateFactory();

// A factory with the heads announced and the output set, then its muxer;
// null when CreateMuxer fails.
ComPtr<IMuxer> CreateMuxer(int32_t type, const std::string& path, const std::vector<kelvo::SettingsHead>& heads = {});

kelvo::SettingsHead VideoHead(uint32_t fourcc, int width, int height, double frameRate);
kelvo::SettingsHead AudioHead(uint32_t fourcc, int sampleRate, int channels);
kelvo::SettingsHead DataHead(uint32_t fourcc);

inline constexpr uint32_t kAac = kelvo::MakeFourcc("AAC ");
inline constexpr uint32_t kPcm = kelvo::MakeFourcc("PCM ");

// A codec header record that owns its blobs.
class OwnedCodecHeader {
 public:
  static OwnedCodecHeader Pair(const Bytes& first, const Bytes& second);
  static OwnedCodecHeader Single(const Bytes& blob);
  const kelvo::CodecHeader* get() const { return &record_; }

 private:
  OwnedCodecHeader() = default;
  kelvo::CodecHeader record_{};
  Bytes first_;
  Bytes second_;
};

// A packet or data sample over bytes the caller keeps.
kelvo::SampleRecord Sample(const Bytes& payload, int64_t time);

ComPtr<IMuxerStream> AddStream(IMuxer* muxer, const kelvo::SettingsHead& head,
                               const kelvo::CodecHeader* header = nullptr);
// The stream id property, as the engine sends it.
HRESULT SetStreamId(IMuxerStream* stream, int32_t id);

}  // namespace muxer_test
