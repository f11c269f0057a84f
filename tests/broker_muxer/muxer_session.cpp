/*
 * Drives the muxer through the broker library's exported entry point, as a host would, and builds
 * the records the tests pass to it. A test describes its streams as heads, gets a muxer for them,
 * adds the same heads as streams, and then calls BeginWrite, WriteSample and Close itself.
 * Creation helpers drop the result codes, so a failure there shows as an empty pointer that the
 * test has to check. Sample records borrow their bytes, while codec headers own copies.
 */
#include "muxer_session.h"

#include <stdexcept>

#include "common/dynamic_library.h"
#include "common/text.h"

namespace muxer_test {

QvCreateInstanceFn BrokerCreateInstance() {
  // Initialised on the first call and then reused. If the lambda throws, the static stays
  // uninitialised and the next call tries again.
  static const QvCreateInstanceFn create = [] {
    kelvo::common::LibraryHandle library = kelvo::common::LoadLibraryByName(KELVO_TEXT("ObjBroker.dll"));
    if (!library) throw std::runtime_error("ObjBroker does not load");
    auto* found = reinterpret_cast<QvCreateInstanceFn>(kelvo::common::FindExport(library, "QvCreateInstance"));
    if (!found) throw std::runtime_error("QvCreateInstance missing");
    return found;
  }();
  return create;
}

ComPtr<IMuxerFactory> CreateFactory() {
  ComPtr<IMuxerFactory> factory;
  BrokerCreateInstance()(&kelvo::CLSID_MuxerFactory, nullptr, 1, &kelvo::IID_IMuxerFactory,
                         factory.ReleaseAndGetVoidAddress());
  return factory;
}

ComPtr<IMuxer> CreateMuxer(int32_t type, const std::string& path, const std::vector<kelvo::SettingsHead>& heads) {
  ComPtr<IMuxerFactory> factory = CreateFactory();
  if (!factory) return {};
  // The factory is told of every stream before it creates the muxer; the tests later pass the same
  // heads to AddStream.
  for (const kelvo::SettingsHead& head : heads) factory->AddStreamInfo(&head);
  const kelvo::common::KString widePath = kelvo::common::FromUtf8(path);
  factory->SetOutput(type, widePath.c_str());
  ComPtr<IMuxer> muxer;
  factory->CreateMuxer(muxer.ReleaseAndGetAddressOf());
  return muxer;
}

kelvo::SettingsHead VideoHead(uint32_t fourcc, int width, int height, double frameRate) {
  kelvo::SettingsHead head{};
  head.streamType = kelvo::kStreamTypeVideo;
  head.fourcc = fourcc;
  head.width = width;
  head.height = height;
  head.frameRate = frameRate;
  return head;
}

kelvo::SettingsHead AudioHead(uint32_t fourcc, int sampleRate, int channels) {
  kelvo::SettingsHead head{};
  head.streamType = kelvo::kStreamTypeAudio;
  head.fourcc = fourcc;
  // Sound has no fields of its own here: the sample rate travels in width and the channel count in
  // height, so 48 kHz stereo is 48000 by 2.
  head.width = sampleRate;
  head.height = channels;
  return head;
}

kelvo::SettingsHead DataHead(uint32_t fourcc) {
  kelvo::SettingsHead head{};
  head.streamType = kelvo::kStreamTypeExtraData;
  head.fourcc = fourcc;
  return head;
}

OwnedCodecHeader OwnedCodecHeader::Pair(const Bytes& first, const Bytes& second) {
  OwnedCodecHeader header;
  // Copied before the pointers are taken, as the record points into these members. Returning by
  // value is fine because moving a vector keeps its buffer.
  header.first_ = first;
  header.second_ = second;
  header.record_.kind = kelvo::kCodecHeaderPair;
  header.record_.blob1 = header.first_.data();
  header.record_.blob1Length = static_cast<int32_t>(header.first_.size());
  header.record_.blob2 = header.second_.data();
  header.record_.blob2Length = static_cast<int32_t>(header.second_.size());
  return header;
}

OwnedCodecHeader OwnedCodecHeader::Single(const Bytes& blob) {
  OwnedCodecHeader header;
  header.first_ = blob;
  header.record_.kind = kelvo::kCodecHeaderSingle;
  header.record_.blob1 = header.first_.data();
  header.record_.blob1Length = static_cast<int32_t>(header.first_.size());
  return header;
}

kelvo::SampleRecord Sample(const Bytes& payload, int64_t time) {
  kelvo::SampleRecord sample{};
  // The payload is not copied, so it must outlive the record; passing a temporary would leave a
  // dangling pointer.
  sample.data.payload = const_cast<uint8_t*>(payload.data());
  sample.data.length = static_cast<int32_t>(payload.size());
  sample.presentationTime = time;
  // Both times are equal, which suits only streams whose frames are stored in display order.
  sample.decodeTime = time;
  return sample;
}

ComPtr<IMuxerStream> AddStream(IMuxer* muxer, const kelvo::SettingsHead& head, const kelvo::CodecHeader* header) {
  ComPtr<IMuxerStream> stream;
  muxer->AddStream(&head, header, stream.ReleaseAndGetAddressOf());
  return stream;
}

HRESULT SetStreamId(IMuxerStream* stream, int32_t id) {
  ComPtr<IMuxerStreamProperty> property;
  const HRESULT answer = stream->QueryInterface(kelvo::IID_IMuxerStreamProperty, property.ReleaseAndGetVoidAddress());
  if (FAILED(answer)) return answer;
  kelvo::StreamProperty record{};
  record.streamId = id;
  return property->SetProperty(kelvo::kPropertyStreamId, &record);
}

}  // namespace muxer_test
