/*
 * Plays the engine's partners for tests: a capture source, an encode filter, a muxer and the
 * streams that muxer makes. The journaled calls append one line of text to a vector the test owns,
 * so a single list shows the order across several objects. AddStream creates the stream doubles
 * and the muxer keeps them until its destructor. Reference counts are plain counters and a count
 * of zero deletes nothing, so a test can read them after the engine has let go.
 */
#include "journal_doubles.h"

namespace kelvo::testing {

namespace {
// The template argument fixes which base the object is converted to before the pointer becomes
// void*. With several interface bases each has its own address, and the caller casts back to the
// interface it asked for.
template <typename Interface>
HRESULT Answer(Interface* part, void** out) {
  *out = part;
  part->AddRef();
  return S_OK;
}
}  // namespace

HRESULT JournalSource::QueryInterface(REFIID iid, void** out) noexcept {
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_ICaptureStreamEx)) return Answer<ICaptureStreamEx>(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

JournalFilter::JournalFilter(Journal* journal, std::string name, int32_t streamType, uint32_t fourcc, bool isStream)
    : journal_(journal), name_(std::move(name)), isStream_(isStream) {
  head_.streamType = streamType;
  head_.fourcc = fourcc;
}

HRESULT JournalFilter::QueryInterface(REFIID iid, void** out) noexcept {
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_IEncodeFilter)) return Answer<IEncodeFilter>(this, out);
  // Only a filter built with isStream answers as a capture stream, so one class can play both
  // kinds.
  if (isStream_ && SameGuid(iid, IID_ICaptureStreamEx)) return Answer<ICaptureStreamEx>(this, out);
  if (SameGuid(iid, IID_ICaptureStreamPushFrameHandler)) return Answer<ICaptureStreamPushFrameHandler>(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT JournalFilter::Note(const char* call) {
  journal_->push_back(name_ + "." + call);
  return S_OK;
}

HRESULT JournalFilter::Stop() noexcept {
  Note("Stop");
  // The pointer is cleared after the release, so a second Stop cannot drop the same reference
  // again. The muxer stream is kept.
  if (source) source->Release();
  source = nullptr;
  return S_OK;
}

HRESULT JournalFilter::SetSource(ICaptureStreamEx* newSource) noexcept {
  if (!newSource) return E_FAIL;
  // Taking the new reference before dropping the old one keeps the count above zero when the same
  // source is set again. A null source is refused earlier and leaves no journal line.
  newSource->AddRef();
  if (source) source->Release();
  source = newSource;
  return Note("SetSource");
}

HRESULT JournalFilter::GetSource(ICaptureStreamEx** out) noexcept {
  *out = source;
  if (source) source->AddRef();
  return S_OK;
}

HRESULT JournalFilter::SetMuxerStream(IMuxerStream* stream) noexcept {
  // Same order as in SetSource, but the stream is used at once and so must not be null.
  stream->AddRef();
  if (muxerStream) muxerStream->Release();
  muxerStream = stream;
  return Note("SetMuxerStream");
}

HRESULT JournalFilter::SetSettings(const SettingsHead* settings) noexcept {
  head_ = *settings;
  return S_OK;
}

HRESULT JournalFilter::GetSettings(SettingsHead* settings) noexcept {
  *settings = head_;
  return S_OK;
}

HRESULT JournalFilter::SetMuxerType(int32_t type) noexcept {
  muxerType = type;
  return Note("SetMuxerType");
}

HRESULT JournalFilter::GetMuxerType(int32_t* type) noexcept {
  *type = muxerType;
  return S_OK;
}

HRESULT JournalFilter::GetCodecHeader(CodecHeader** out) noexcept {
  *out = &header;
  return S_OK;
}

HRESULT JournalFilter::SetStreamId(int32_t streamId) noexcept {
  header.streamId = streamId;
  return S_OK;
}

HRESULT JournalFilter::GetStreamId(int32_t* streamId) noexcept {
  *streamId = header.streamId;
  return S_OK;
}

HRESULT JournalFilter::GetSample(SampleRecord** sample) noexcept {
  *sample = nullptr;
  return S_OK;
}

HRESULT JournalFilter::GetInfo(StreamInfo* info) noexcept {
  info->streamType = head_.streamType;
  return S_OK;
}

HRESULT JournalFilter::SetNextHandler(ICaptureStreamPushFrameHandler* next) noexcept {
  // Stored without a reference, unlike the source and the muxer stream, so the count of the next
  // handler does not change here.
  nextHandler = next;
  return Note("SetNextHandler");
}

HRESULT JournalMuxerStream::QueryInterface(REFIID iid, void** out) noexcept {
  if (SameGuid(iid, IID_IUnknown)) return Answer<IMuxerStream>(this, out);
  if (SameGuid(iid, IID_IMuxerStreamProperty)) return Answer<IMuxerStreamProperty>(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT JournalMuxerStream::SetCodecHeader(const CodecHeader*) noexcept {
  journal_->push_back(name_ + ".SetCodecHeader");
  return S_OK;
}

HRESULT JournalMuxerStream::SetProperty(uint32_t id, const StreamProperty* record) noexcept {
  journal_->push_back(name_ + ".SetProperty " + std::to_string(id) + " " + std::to_string(record->streamId));
  return S_OK;
}

// The streams are deleted whatever their count says, because their Release never does it. A stream
// pointer is therefore only good while the muxer double lives.
JournalMuxer::~JournalMuxer() {
  for (JournalMuxerStream* stream : streams) delete stream;
}

HRESULT JournalMuxer::AddStream(const SettingsHead* head, const CodecHeader*, IMuxerStream** out) noexcept {
  // Refused calls are counted too, while stream names number only the streams made. With a LeftOut
  // entry for index 0, the first call gets no stream and the second one creates "stream0".
  const size_t index = calls_++;
  for (const LeftOut& entry : leftOut) {
    if (entry.index != index) continue;
    journal_->push_back("muxer.AddStream type " + std::to_string(head->streamType) + " left out");
    *out = nullptr;
    // The result is the test's choice, so a missing stream can come with a success code as well as
    // with a failure.
    return entry.result;
  }
  auto* stream = new JournalMuxerStream(journal_, "stream" + std::to_string(streams.size()));
  streams.push_back(stream);
  journal_->push_back("muxer.AddStream type " + std::to_string(head->streamType));
  *out = stream;  // born with one reference, the caller's
  return S_OK;
}

HRESULT JournalMuxer::GetType(int32_t* muxerType) noexcept {
  *muxerType = type_;
  journal_->push_back("muxer.GetType");
  return S_OK;
}

HRESULT JournalMuxer::BeginWrite() noexcept {
  journal_->push_back("muxer.BeginWrite");
  return beginWriteResult;
}

HRESULT JournalMuxer::Close() noexcept {
  journal_->push_back("muxer.Close");
  return S_OK;
}

}  // namespace kelvo::testing
