/*
 * Runs a recording from a table of encoding filters and one muxer. Streams, output path and muxer
 * are set up first; Start then obtains the muxer, registers each filter with it, links video and
 * cursor, opens the output and starts the filters. Stop undoes this in the order the workers need:
 * abort all, stop each, then close the muxer. The filters write through muxer streams handed out
 * at registration, so the muxer has to outlast them.
 */
#include "engine/kelvo_ex.h"

#include <cstring>
#include <new>

#include "adapters/component_library.h"
#include "adapters/log_service.h"
#include "com/module_state.h"
#include "common/text.h"
#include "engine/filter_helpers.h"
#include "kelvo/identifiers.h"
#include "platform/com_thread.h"
#include "platform/system_clock.h"

namespace kelvo::engine {

using adapters::Log;

namespace {

// Milliseconds of the performance counter: counter x 1000 / frequency,
// split so that the product cannot overflow on a nanosecond counter.
int64_t MillisecondCount() noexcept {
  const auto counter = static_cast<int64_t>(platform::ReadPerformanceCounter());
  const int64_t frequency = com::CounterFrequency();
  // At a frequency of 10,000,000 a counter of 25,000,000 gives 2 x 1000 plus 5,000,000 x 1000 /
  // 10,000,000, that is 2500. Only the remainder, which is below the frequency, is multiplied
  // before dividing.
  return (counter / frequency) * 1000 + (counter % frequency) * 1000 / frequency;
}

double SecondsSince(int64_t startMs) noexcept { return static_cast<uint32_t>(MillisecondCount() - startMs) / 1000.0; }

// The one line that tells the host which stream will record nothing.
void LogStreamLeftOut(int32_t index, int32_t streamId, const SettingsHead& head, const char* reason) noexcept {
  char fourcc[5];
  FourccText(head.fourcc, fourcc);
  Log(KELVO_TEXT("[CKelvoEx]Error!!!stream %d (id %d, type %d, fourcc '%s' 0x%08x) records nothing: %s!!"), index,
      streamId, head.streamType, fourcc, head.fourcc, reason);
}

}  // namespace

CKelvoEx::CKelvoEx() noexcept = default;

// The test looks at the table and the muxer rather than recording_, so streams added without a
// successful Start are also shut down.
CKelvoEx::~CKelvoEx() {
  // No worker may outlive the engine and the file must be closed.
  if (streamCount_ > 0 || muxer_) Stop();
}

HRESULT CKelvoEx::InnerQueryInterface(REFIID iid, void** out) noexcept {
  if (SameGuid(iid, IID_IKelvoEx)) return AnswerInterface(static_cast<IKelvoEx*>(this), out);
  return CUnknown::InnerQueryInterface(iid, out);
}

HRESULT CKelvoEx::Init() noexcept { return S_OK; }

// Start uses this muxer only while the muxer type is 0; for another type it is replaced by one
// from the factory.
HRESULT CKelvoEx::SetMuxer(IMuxer* muxer) noexcept {
  if (!muxer) return E_POINTER;
  muxer_ = ComPtr<IMuxer>(muxer);
  return S_OK;
}

HRESULT CKelvoEx::SetOutputFile(const KelvoChar* path, int32_t muxerType) noexcept {
  if (!path) return E_POINTER;
  const size_t length = common::TextLength(path);
  // A refusal comes before anything is stored, so the earlier path and muxer type stay in force.
  if (length >= static_cast<size_t>(kOutputPathCapacity)) {
    // Never a cut path: the file would land somewhere the host did not ask for.
    Log(KELVO_TEXT("[CKelvoEx]Error!!!SetOutputFile path of %d characters is longer than %d, refused!!"),
        static_cast<int>(length), kOutputPathCapacity - 1);
    return E_FAIL;
  }
  // The extra unit is the terminator: the longest accepted path, 1023 units, fills the buffer
  // exactly.
  std::memcpy(outputPath_, path, (length + 1) * sizeof(KelvoChar));
  muxerType_ = muxerType;
  return S_OK;
}

HRESULT CKelvoEx::SetExtraValues(int64_t value1, int64_t value2) noexcept {
  extraValues_[0] = value1;
  extraValues_[1] = value2;
  return S_OK;
}

// The caller must pass a filter that is not null and keep streamCount_ below kMaxStreams; neither
// is tested here.
void CKelvoEx::AppendFilter(ComPtr<IEncodeFilter> filter, int32_t streamId) noexcept {
  streamIds_[streamCount_] = streamId;
  filter->SetStreamId(streamId);
  // The move empties the parameter, so the stream id has to be given to the filter before it.
  streamTable_[streamCount_] = std::move(filter);
  ++streamCount_;
}

// Failure is reported only through muxer_, which stays null and makes Start return E_FAIL.
void CKelvoEx::CreateMuxerFromFactory() noexcept {
  muxer_.Reset();
  platform::InitializeCom();
  QvCreateInstanceFn createInstance = adapters::FindComponentLibrary();
  if (!createInstance) return;
  ComPtr<IMuxerFactory> factory;
  createInstance(&CLSID_MuxerFactory, nullptr, 1, &IID_IMuxerFactory, factory.ReleaseAndGetVoidAddress());
  // The factory pointer, not the call's result, decides whether creation worked.
  if (!factory) return;
  for (int32_t i = 0; i < streamCount_; ++i) {
    SettingsHead head{};
    // The factory hears of the streams before it is asked for a muxer. A filter that cannot give
    // its settings is passed over.
    if (streamTable_[i]->GetSettings(&head) == S_OK) factory->AddStreamInfo(&head);
  }
  factory->SetOutput(muxerType_, outputPath_);
  factory->CreateMuxer(muxer_.ReleaseAndGetAddressOf());
}

void CKelvoEx::RegisterFilter(int32_t index, ComPtr<IEncodeFilter>& videoFilter,
                              ComPtr<IEncodeFilter>& cursorFilter) noexcept {
  IEncodeFilter* filter = streamTable_[index].Get();
  SettingsHead head{};
  ComPtr<IMuxerStream> muxerStream;
  filter->SetMuxerType(muxerType_);
  // A filter that fails is still registered; it produces nothing.
  const bool initialised = filter->Init() == S_OK;
  // Settings and codec header are read after Init, so the muxer receives what the filter reports
  // once set up.
  filter->GetSettings(&head);
  CodecHeader* header = nullptr;
  filter->GetCodecHeader(&header);
  const HRESULT added = muxer_->AddStream(&head, header, muxerStream.ReleaseAndGetAddressOf());
  if (!initialised) {
    LogStreamLeftOut(index, streamIds_[index], head,
                     "its filter could not start (no encoder for its FOURCC, or its source failed)");
  } else if (added != S_OK || !muxerStream) {
    LogStreamLeftOut(index, streamIds_[index], head, "the muxer left it out");
  }
  // Without a muxer stream the filter has nowhere to write and cannot join the video and cursor
  // pair, but it stays in the table and Start and Stop still call it.
  if (!muxerStream) return;
  // Id 0 counts as no id, and a muxer stream without the property interface simply goes without
  // one.
  if (streamIds_[index] != 0) {
    ComPtr<IMuxerStreamProperty> property;
    if (muxerStream->QueryInterface(IID_IMuxerStreamProperty, property.ReleaseAndGetVoidAddress()) == S_OK &&
        property) {
      StreamProperty record{};
      record.streamId = streamIds_[index];
      property->SetProperty(kPropertyStreamId, &record);
    }
  }
  muxerStream->SetCodecHeader(header);
  filter->SetMuxerStream(muxerStream.Get());
  // The first registered video filter wins; later ones are not paired. The cursor filter is chosen
  // the same way.
  if (!videoFilter && head.streamType == kStreamTypeVideo) videoFilter = ComPtr<IEncodeFilter>(filter);
  if (!cursorFilter && head.streamType == kStreamTypeExtraData && head.fourcc == fourcc::kMouse) {
    cursorFilter = ComPtr<IEncodeFilter>(filter);
  }
}

// The video filter then pulls its frames through the cursor capture stream,
// which stamps the cursor with each frame's time.
void CKelvoEx::PairVideoWithCursor(IEncodeFilter* videoFilter, IEncodeFilter* cursorFilter) noexcept {
  ComPtr<ICaptureStreamEx> videoSource;
  videoFilter->GetSource(videoSource.ReleaseAndGetAddressOf());
  if (!videoSource) return;
  StreamInfo info{};
  videoSource->GetInfo(&info);
  if (info.streamType != kStreamTypeVideo) return;
  // The cursor filter must get the original source before the video filter is redirected. The
  // chain is then video source, cursor stream, video filter.
  cursorFilter->SetSource(videoSource.Get());
  ComPtr<ICaptureStreamEx> cursorStream;
  if (cursorFilter->QueryInterface(IID_ICaptureStreamEx, cursorStream.ReleaseAndGetVoidAddress()) == S_OK &&
      cursorStream) {
    videoFilter->SetSource(cursorStream.Get());
  }
  const ComPtr<ICaptureStreamPushFrameHandler> videoHandler = PushHandlerOf(videoFilter);
  const ComPtr<ICaptureStreamPushFrameHandler> cursorHandler = PushHandlerOf(cursorFilter);
  // Pushed frames bypass the pull chain, so the cursor's handler is linked behind the video's,
  // provided both filters offer one.
  if (videoHandler && cursorHandler) videoHandler->SetNextHandler(cursorHandler.Get());
}

HRESULT CKelvoEx::Start() noexcept {
  if (recording_) {
    // Building anew would take the muxer and its streams away from workers
    // that are writing to them, and drop what was recorded so far.
    Log(KELVO_TEXT("[CKelvoEx]Error!!!Start while a recording runs, call Stop first!!"));
    return E_FAIL;
  }
  if (streamCount_ <= 0) return E_FAIL;
  if (muxerType_ != 0) CreateMuxerFromFactory();
  if (!muxer_) return E_FAIL;
  // The muxer's own type replaces the configured one before RegisterFilter passes it to the
  // filters.
  muxer_->GetType(&muxerType_);
  ComPtr<IEncodeFilter> videoFilter;
  ComPtr<IEncodeFilter> cursorFilter;
  for (int32_t i = 0; i < streamCount_; ++i) RegisterFilter(i, videoFilter, cursorFilter);
  if (videoFilter && cursorFilter) PairVideoWithCursor(videoFilter.Get(), cursorFilter.Get());
  videoFilter.Reset();
  cursorFilter.Reset();
  // Comes after all streams are added and before any filter starts, so no worker writes to an
  // output that is not open.
  if (muxer_->BeginWrite() != 0) return E_FAIL;
  for (int32_t i = 0; i < streamCount_; ++i) streamTable_[i]->Start();
  // Set last: a Start that returned early leaves it false.
  recording_ = true;
  return S_OK;
}

// Works without a running recording too: with no streams and no muxer it only logs and returns
// S_OK.
HRESULT CKelvoEx::Stop() noexcept {
  Log(KELVO_TEXT("[CKelvoEx] Stop begin"));
  const int64_t startMs = MillisecondCount();
  Log(KELVO_TEXT("[CKelvoEx] Stop abort encoders"));
  // Every worker is asked to end before the first one is waited for.
  for (int32_t i = 0; i < streamCount_; ++i) {
    if (streamTable_[i]) streamTable_[i]->Abort();
  }
  Log(KELVO_TEXT("[CKelvoEx] Stop close encoders"));
  for (int32_t i = 0; i < streamCount_; ++i) {
    if (!streamTable_[i]) continue;
    streamTable_[i]->Stop();
    streamTable_[i].Reset();
  }
  Log(KELVO_TEXT("[CKelvoEx] Stop close encoders use time:%lf secs"), SecondsSince(startMs));
  Log(KELVO_TEXT("[CKelvoEx] Stop close muxer"));
  if (muxer_) {
    // By now the filters have been stopped, so no worker is left to write while the output is
    // closed.
    muxer_->Close();
    muxer_.Reset();
  }
  // The ids need no clearing, since AppendFilter overwrites them. The output path and muxer type
  // carry over, while streams have to be added again.
  streamCount_ = 0;
  recording_ = false;
  Log(KELVO_TEXT("[CKelvoEx] Stop end use time:%lf secs"), SecondsSince(startMs));
  return S_OK;
}

// Passed to the filters in table order and their results are not examined; recording_ stays set,
// so Start is still refused during a pause.
HRESULT CKelvoEx::Pause() noexcept {
  for (int32_t i = 0; i < streamCount_; ++i) streamTable_[i]->Pause();
  return S_OK;
}

HRESULT CKelvoEx::Resume() noexcept {
  for (int32_t i = 0; i < streamCount_; ++i) streamTable_[i]->Resume();
  return S_OK;
}

scombase::INonDelegatingUnknown* CreateKelvoEx(IUnknown*, HRESULT* result) noexcept {
  // An engine is never aggregated: it is its own outer unknown.
  auto* engine = new (std::nothrow) CKelvoEx();
  if (!engine) {
    *result = E_OUTOFMEMORY;
    return nullptr;
  }
  // The creator's reference is taken through the public interface, while the caller receives the
  // inner unknown of the same object.
  static_cast<IKelvoEx*>(engine)->AddRef();
  *result = S_OK;
  return engine;
}

}  // namespace kelvo::engine
