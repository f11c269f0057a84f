// The shared core of the encoder plug-in doubles: the table that GetEncoders
// hands out, the five encoder functions and the observation exports. A
// packet carries the presentation time of the input that produced it as its
// 8-byte payload, so that a test can tell which frame each packet belongs to.
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "encoder_double_api.h"
#include "encoder_double_behaviour.h"

namespace kelvo::test {

namespace {

// What Emit needs of an input, copied by value, so a held-back input does not depend on the
// caller's sample after EncodeSample returns.
struct PendingInput {
  int64_t presentationTime;
  int64_t decodeTime;
  int32_t duration;
  int32_t mediaType;
  int64_t samplesPerChannel;
};

// The state behind one handle. The packet and its payload live in here, so what EncodeSample hands
// out is valid only until the next packet from the same handle or its destruction.
struct DoubleEncoder {
  bool audio = false;
  int32_t holdBack = 0;
  int32_t channels = 1;
  std::deque<PendingInput> pending;
  SampleRecord packet{};
  uint8_t payload[sizeof(int64_t)]{};
};

// One lock over the counters and the set of live handles: the filters call
// from their workers while the tests read from their own thread.
struct DoubleState {
  // The exported functions take this lock for the whole time they touch the state; the helpers
  // called from them expect it to be held and must not lock it again.
  std::mutex mutex;
  std::set<DoubleEncoder*> handles;
  EncoderDoubleStats stats{};
};

// Has internal linkage, so each double library counts for itself. The state is built at the first
// call.
DoubleState& State() {
  static DoubleState state;
  return state;
}

// Compares the pointer value without following it, so null, foreign and destroyed handles can be
// asked about. Callers must hold the lock.
bool IsLive(DoubleState& state, void* handle) { return state.handles.count(static_cast<DoubleEncoder*>(handle)) != 0; }

// Copies bytes because the offset names a place in the block, not a typed field. The offset plus
// four bytes must lie inside EncoderParams.
int32_t ReadInt32(const EncoderParams& params, size_t offset) {
  int32_t value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&params) + offset, sizeof value);
  return value;
}

void RecordCreate(EncoderDoubleStats& stats, uint32_t fourcc, const EncoderParams& params, int32_t holdBack) {
  ++stats.createCalls;
  // The list stops at its capacity while createCalls goes on: after 20 creates with parameters, 16
  // FOURCCs are kept and createCalls is 20.
  if (stats.createFourccCount < kMaxRecordedCreates) stats.createFourccs[stats.createFourccCount++] = fourcc;
  stats.lastHoldBack = holdBack;
  std::memcpy(&stats.lastParams, &params, sizeof params);
}

// The count runs past the array on purpose: after 5000 inputs it is 5000 but only the first 4096
// times are stored, so a reader must cap its index.
void RecordInput(EncoderDoubleStats& stats, const SampleRecord& input) {
  if (stats.inputTimeCount < kMaxRecordedInputTimes) stats.inputTimes[stats.inputTimeCount] = input.presentationTime;
  ++stats.inputTimeCount;
  ++stats.encodeCalls;
}

PendingInput PendingFrom(const DoubleEncoder& encoder, const SampleRecord& input) {
  PendingInput pending{input.presentationTime, input.decodeTime, input.duration, input.mediaType, 0};
  if (encoder.audio && input.data.length > 0) {
    // For example, 4096 bytes of stereo give 4096 / (2 * 2) = 1024 samples per channel.
    // CreateDoubleEncoder keeps channels at 1 or more, so the divisor is not zero.
    pending.samplesPerChannel = input.data.length / (2 * encoder.channels);  // 16-bit interleaved
  }
  return pending;
}

// Hands out the oldest pending input as a packet. The queue must not be empty; EncodeDoubleSample
// checks that first.
void Emit(DoubleEncoder& encoder, SampleRecord** output, int64_t* extra) {
  const PendingInput next = encoder.pending.front();
  encoder.pending.pop_front();
  // The time is stored in native byte order, which InputTimeOf reads back the same way.
  std::memcpy(encoder.payload, &next.presentationTime, sizeof encoder.payload);
  encoder.packet = SampleRecord{};
  encoder.packet.mediaType = next.mediaType;
  encoder.packet.data.payload = encoder.payload;
  encoder.packet.data.length = static_cast<int32_t>(sizeof encoder.payload);
  encoder.packet.presentationTime = next.presentationTime;
  encoder.packet.decodeTime = next.decodeTime;
  encoder.packet.duration = next.duration;
  *output = &encoder.packet;
  if (extra) *extra = encoder.audio ? next.samplesPerChannel : 0;
}

extern "C" void* CreateDoubleEncoder(uint32_t fourcc, const EncoderParams* params) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!params) {
    ++state.stats.misuseCalls;
    ++state.stats.createCalls;
    return nullptr;
  }
  const bool audio = params->audio.fourcc != 0;
  // The settings head lands at a different block offset for audio than for video, so the stream
  // kind has to be known before K can be read.
  const int32_t requested = ReadInt32(*params, audio ? kHoldBackAudioBlockOffset : kHoldBackVideoBlockOffset);
  // A negative request becomes 0 and one of 5000 becomes 1024; the clamped value is also what the
  // statistics show.
  const int32_t holdBack = std::clamp(requested, 0, kMaxHoldBack);
  // Recorded before the failure check, so that the double whose creates fail still shows its calls
  // and parameters.
  RecordCreate(state.stats, fourcc, *params, holdBack);
  if (!kDoubleBehaviour.createSucceeds) return nullptr;
  auto* encoder = new DoubleEncoder;
  encoder->audio = audio;
  encoder->holdBack = holdBack;
  encoder->channels = audio && params->audio.audioValue2 > 0 ? params->audio.audioValue2 : 1;
  state.handles.insert(encoder);
  ++state.stats.liveHandles;
  return encoder;
}

extern "C" int32_t EncodeDoubleSample(void* handle, SampleRecord* input, SampleRecord** output, int64_t* extra) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Without an output address or a live handle nothing is queued and no encode or drain is
  // counted, only the misuse.
  if (!output || !IsLive(state, handle)) {
    ++state.stats.misuseCalls;
    if (output) *output = nullptr;
    return -1;
  }
  // A stale output pointer is counted but does not stop the call, which goes on as usual.
  if (*output != nullptr) ++state.stats.misuseCalls;
  *output = nullptr;
  auto* encoder = static_cast<DoubleEncoder*>(handle);
  if (input) {
    RecordInput(state.stats, *input);
    encoder->pending.push_back(PendingFrom(*encoder, *input));
    // With K = 2 the first two inputs return 0 and no packet; the third makes three pending and
    // releases the first. From then on each input releases one packet, and two remain for the
    // drain. With K = 0 every input comes out at once.
    if (encoder->pending.size() <= static_cast<size_t>(encoder->holdBack)) return 0;
  } else {
    ++state.stats.drainCalls;
    // An empty queue is a success without a packet, which is how a draining caller learns that
    // nothing is left.
    if (encoder->pending.empty()) return 0;
  }
  Emit(*encoder, output, extra);
  ++state.stats.packetsOut;
  return 0;
}

extern "C" void DestroyDoubleEncoder(void* handle) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // A destroyed handle is no longer in the set, so a second destroy is counted here instead of
  // deleting twice.
  if (!IsLive(state, handle)) {
    ++state.stats.misuseCalls;
    return;
  }
  state.handles.erase(static_cast<DoubleEncoder*>(handle));
  delete static_cast<DoubleEncoder*>(handle);
  ++state.stats.destroyCalls;
  --state.stats.liveHandles;
}

// The blob is a constant of the library, not of the handle: callers must neither write to it nor
// free it. The cast only fits the plug-in signature.
extern "C" int32_t GetDoubleHeader(void* handle, uint8_t** data, int32_t* length) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  ++state.stats.getHeaderCalls;
  if (!IsLive(state, handle) || !data || !length) {
    ++state.stats.misuseCalls;
    return -1;
  }
  *data = const_cast<uint8_t*>(kDoubleSingleHeader);
  *length = static_cast<int32_t>(sizeof kDoubleSingleHeader);
  return 0;
}

// The second pointer is set even for the empty pair; only its length is 0, so a caller has to look
// at the length to notice the missing PPS.
extern "C" int32_t GetDoubleHeaderPair(void* handle, uint8_t** data1, int32_t* length1, uint8_t** data2,
                                       int32_t* length2) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  ++state.stats.getHeaderPairCalls;
  if (!IsLive(state, handle) || !data1 || !length1 || !data2 || !length2) {
    ++state.stats.misuseCalls;
    return -1;
  }
  *data1 = const_cast<uint8_t*>(kDoubleSps);
  *length1 = static_cast<int32_t>(sizeof kDoubleSps);
  *data2 = const_cast<uint8_t*>(kDoublePps);
  *length2 =
      kDoubleBehaviour.headers == HeaderFunctions::kEmptyPairAndSingle ? 0 : static_cast<int32_t>(sizeof kDoublePps);
  return 0;
}

EncoderInfo RecordFor(uint32_t key, uint8_t occurrence) {
  EncoderInfo info{};
  info.fourcc = key;
  // The record starts zeroed and at most 63 characters are copied, so the name field keeps its
  // terminating NUL.
  std::strncpy(reinterpret_cast<char*>(&info) + kRecordNameOffset, kDoubleBehaviour.name, kRecordNameCapacity - 1);
  reinterpret_cast<uint8_t*>(&info)[kRecordNumberOffset] = occurrence;
  info.createEncoder = &CreateDoubleEncoder;
  info.encodeSample = kDoubleBehaviour.hasEncodeSample ? &EncodeDoubleSample : nullptr;
  info.destroyEncoder = &DestroyDoubleEncoder;
  const HeaderFunctions headers = kDoubleBehaviour.headers;
  // Function pointers that are not set here stay null, which is how a record shows that the double
  // lacks them.
  if (headers == HeaderFunctions::kPairAndSingle || headers == HeaderFunctions::kEmptyPairAndSingle) {
    info.getHeaderPair = &GetDoubleHeaderPair;
  }
  if (headers != HeaderFunctions::kNone) info.getHeader = &GetDoubleHeader;
  return info;
}

// Lists all keys of one round before the next, so the second record of a key comes a whole list
// later: with 14 keys, the duplicate of record 0 is record 14.
std::vector<EncoderInfo> BuildTable() {
  std::vector<EncoderInfo> table;
  const int rounds = kDoubleBehaviour.table == TableForm::kEachKeyTwice ? 2 : 1;
  const auto addKeys = [&](const auto& keys, int round) {
    for (uint32_t key : keys) table.push_back(RecordFor(key, static_cast<uint8_t>(round)));
  };
  for (int round = 1; round <= rounds; ++round) {
    if (kDoubleBehaviour.audioKeysOnly) {
      addKeys(kDoubleAudioKeys, round);
    } else {
      addKeys(kDoubleKeys, round);
    }
  }
  table.push_back(EncoderInfo{});  // key 0 ends the table
  return table;
}

}  // namespace

}  // namespace kelvo::test

using kelvo::test::State;

extern "C" const kelvo::EncoderInfo* GetEncoders(void) {
  // Built once and not changed afterwards, so the returned pointer and the records behind it stay
  // the same from call to call.
  static const std::vector<kelvo::EncoderInfo> table = kelvo::test::BuildTable();
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    ++State().stats.getEncodersCalls;
  }
  return kelvo::test::kDoubleBehaviour.table == kelvo::test::TableForm::kNull ? nullptr : table.data();
}

extern "C" void KelvoEncoderDouble_GetStats(kelvo::test::EncoderDoubleStats* out) {
  if (!out) return;
  std::lock_guard<std::mutex> lock(State().mutex);
  // Copied under the lock, so the counters fit together. The reader must be built with the same
  // layout of EncoderDoubleStats.
  std::memcpy(out, &State().stats, sizeof *out);
}

// Live handles stay live: a reset only starts the counting afresh.
extern "C" void KelvoEncoderDouble_Reset(void) {
  std::lock_guard<std::mutex> lock(State().mutex);
  std::memset(&State().stats, 0, sizeof State().stats);
  // Taken from the set again after the clearing; otherwise destroying a handle created before the
  // reset would bring the count to -1.
  State().stats.liveHandles = static_cast<int32_t>(State().handles.size());
}

extern "C" const char* KelvoEncoderDouble_Name(void) { return kelvo::test::kDoubleBehaviour.name; }
