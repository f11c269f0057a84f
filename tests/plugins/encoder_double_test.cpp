// The encoder plug-in doubles that the filter tests rely on do what their
// fixture promises: hold back K inputs and hand them out oldest first, carry
// the input time in each packet, offer the documented header functions and
// count every call, found and loaded through the real lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kelvo/identifiers.h"
#include "plugin_fixture.h"
#include "plugins/find_encoder_info.h"

namespace kelvo::test {
namespace {

// Drives the plug-in doubles directly through the function table of their EncoderInfo records. A
// test gets a record from FindIn, builds a parameter block, creates a handle, encodes inputs,
// drains with null inputs and destroys the handle, then compares the double's counters with the
// calls it made. The fixture ends when FindIn returns, yet the record stays usable because the
// lookup keeps a library with GetEncoders loaded. Counters belong to the loaded library, so they
// are reset before the test's own calls.
const EncoderInfo* FindIn(const char* file, uint32_t key) {
  // The key's four bytes in memory order serve as the fourcc text of the listing. The length 4 is
  // given explicitly because an integer has no terminating null.
  PluginFixture fixture({{file, {{reinterpret_cast<const char*>(&key), 4}}}});
  const EncoderInfo* info = plugins::FindEncoderInfo(key);
  ResetDoubleStats(file);
  return info;
}

// The block the filter base builds from a video head: head bytes 8 on.
EncoderParams VideoParams(uint32_t key, int32_t holdBack) {
  SettingsHead head{};
  head.streamType = 2;
  head.fourcc = key;
  head.width = 64;
  head.height = 48;
  // Must come before the copy below: createEncoder sees only the parameter block, so the count has
  // to be in the head bytes when they are copied.
  SetHoldBack(head, holdBack);
  EncoderParams params{};
  std::memcpy(&params.video, reinterpret_cast<const uint8_t*>(&head) + 8, sizeof params.video);
  return params;
}

// Leaves the payload empty, which is enough for the video doubles; the audio test changes the
// media type and adds PCM data itself.
SampleRecord InputAt(int64_t time) {
  SampleRecord input{};
  input.mediaType = 2;
  input.presentationTime = time;
  input.decodeTime = time;
  input.duration = 333333;
  return input;
}

// The input time of the packet of one EncodeSample call, or -1 for none.
int64_t Encode(const EncoderInfo& info, void* handle, SampleRecord* input, int64_t* extra = nullptr) {
  SampleRecord* packet = nullptr;
  info.encodeSample(handle, input, &packet, extra);
  if (!packet) return -1;
  EXPECT_EQ(packet->presentationTime, InputTimeOf(*packet));
  return InputTimeOf(*packet);
}

class EncoderDoubleHoldBack : public testing::TestWithParam<int32_t> {};

// Runs once for each K: feeds five inputs, drains the rest, then checks both the packets and the
// double's own record of the calls.
TEST_P(EncoderDoubleHoldBack, HandsOutEachInputOnceOldestFirstAfterHoldingBackK) {
  const int32_t k = GetParam();
  const EncoderInfo* info = FindIn(kHeaderPairDouble, fourcc::kSoftwareH264);
  ASSERT_NE(info, nullptr);
  const EncoderParams params = VideoParams(fourcc::kSoftwareH264, k);
  void* handle = info->createEncoder(fourcc::kSoftwareH264, &params);
  ASSERT_NE(handle, nullptr);

  const std::vector<int64_t> times = {100, 200, 300, 400, 500};
  std::vector<int64_t> out;
  for (size_t i = 0; i < times.size(); ++i) {
    SampleRecord input = InputAt(times[i]);
    const int64_t packet = Encode(*info, handle, &input);
    // With k = 3, inputs 0 to 2 give -1 and input 3 gives times[0] = 100. With k = 7 no input
    // gives a packet, and all five come out of the drain.
    EXPECT_EQ(packet, static_cast<int32_t>(i) >= k ? times[i - static_cast<size_t>(k)] : -1) << "input " << i;
    if (packet >= 0) out.push_back(packet);
  }
  // Each null input asks for one held packet. The first call that gives none ends the loop, and
  // the double counts that call too.
  for (int64_t packet; (packet = Encode(*info, handle, nullptr)) >= 0;) out.push_back(packet);
  EXPECT_EQ(out, times);
  info->destroyEncoder(handle);

  const auto stats = ReadDoubleStats(kHeaderPairDouble);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->createCalls, 1);
  EXPECT_EQ(stats->createFourccs[0], fourcc::kSoftwareH264);
  EXPECT_EQ(stats->lastHoldBack, k);
  EXPECT_EQ(stats->lastParams.video.width, 64);
  EXPECT_EQ(stats->encodeCalls, 5);
  // One drain call for each held packet plus the empty one that ends the loop: 1 for k = 0, 4 for
  // k = 3, and 6 for k = 7, where only five inputs exist to be held.
  EXPECT_EQ(stats->drainCalls, std::min(k, 5) + 1);
  EXPECT_EQ(stats->packetsOut, 5);
  EXPECT_EQ(std::vector<int64_t>(stats->inputTimes, stats->inputTimes + stats->inputTimeCount), times);
  EXPECT_EQ(stats->destroyCalls, 1);
  EXPECT_EQ(stats->liveHandles, 0);
  EXPECT_EQ(stats->misuseCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(K, EncoderDoubleHoldBack, testing::Values(0, 1, 3, 7));

TEST(EncoderDouble, ReportsSamplesPerChannelAsTheExtraValueOfAudioPackets) {
  const uint32_t aac = MakeFourcc("AAC ");
  const EncoderInfo* info = FindIn(kNoHeaderDouble, aac);
  ASSERT_NE(info, nullptr);
  EncoderParams params{};
  params.audio.fourcc = aac;
  params.audio.audioValue1 = 48000;
  params.audio.audioValue2 = 2;
  const int32_t holdBack = 1;
  // An audio block carries the hold-back count at an offset of its own, so it is written here by
  // bytes and not through SetHoldBack.
  std::memcpy(reinterpret_cast<uint8_t*>(&params) + kHoldBackAudioBlockOffset, &holdBack, sizeof holdBack);
  void* handle = info->createEncoder(aac, &params);
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> pcm(4096);
  SampleRecord input = InputAt(7);
  input.mediaType = 3;
  input.data.payload = pcm.data();
  input.data.length = static_cast<int32_t>(pcm.size());
  // Starts at -1 so that the first check can tell an untouched value from a reported one: a call
  // that gives no packet leaves it alone.
  int64_t extra = -1;
  EXPECT_EQ(Encode(*info, handle, &input, &extra), -1) << "held back";
  EXPECT_EQ(extra, -1);
  EXPECT_EQ(Encode(*info, handle, nullptr, &extra), 7);
  // 4096 bytes over 2 channels of 2 bytes each are 1024 samples per channel.
  EXPECT_EQ(extra, 4096 / (2 * 2));
  info->destroyEncoder(handle);
}

TEST(EncoderDouble, OffersTheHeaderFunctionsItsNamePromises) {
  const struct {
    const char* file;
    bool pair;
    bool single;
    int32_t secondLength;
  } cases[] = {
      {kHeaderPairDouble, true, true, static_cast<int32_t>(sizeof kDoublePps)},
      {kHalfPairDouble, true, true, 0},
      {kSingleHeaderDouble, false, true, 0},
      {kNoHeaderDouble, false, false, 0},
  };
  for (const auto& c : cases) {
    const EncoderInfo* info = FindIn(c.file, fourcc::kSoftwareH264);
    ASSERT_NE(info, nullptr) << c.file;
    EXPECT_EQ(info->getHeaderPair != nullptr, c.pair) << c.file;
    EXPECT_EQ(info->getHeader != nullptr, c.single) << c.file;
    const EncoderParams params = VideoParams(fourcc::kSoftwareH264, 0);
    void* handle = info->createEncoder(fourcc::kSoftwareH264, &params);
    if (c.pair) {
      uint8_t* first = nullptr;
      uint8_t* second = nullptr;
      int32_t firstLength = 0;
      // Starts at -1 because 0 is a valid answer here and must be seen to have been written.
      int32_t secondLength = -1;
      info->getHeaderPair(handle, &first, &firstLength, &second, &secondLength);
      ASSERT_EQ(firstLength, static_cast<int32_t>(sizeof kDoubleSps)) << c.file;
      EXPECT_EQ(std::memcmp(first, kDoubleSps, sizeof kDoubleSps), 0);
      // Holds for the half pair too: its second pointer is set although its length is 0, so only
      // the length tells whether there is a second part.
      EXPECT_NE(second, nullptr);
      EXPECT_EQ(secondLength, c.secondLength) << c.file;
      if (c.secondLength > 0) {
        EXPECT_EQ(std::memcmp(second, kDoublePps, sizeof kDoublePps), 0);
      }
    }
    if (c.single) {
      uint8_t* blob = nullptr;
      int32_t length = 0;
      info->getHeader(handle, &blob, &length);
      ASSERT_EQ(length, static_cast<int32_t>(sizeof kDoubleSingleHeader)) << c.file;
      EXPECT_EQ(std::memcmp(blob, kDoubleSingleHeader, sizeof kDoubleSingleHeader), 0);
    }
    info->destroyEncoder(handle);
    const auto stats = ReadDoubleStats(c.file);
    ASSERT_TRUE(stats);
    // FindIn reset the counters for this file, so the one call above is the whole count, and a
    // function that is not offered stays at 0.
    EXPECT_EQ(stats->getHeaderPairCalls, c.pair ? 1 : 0) << c.file;
    EXPECT_EQ(stats->getHeaderCalls, c.single ? 1 : 0) << c.file;
  }
}

TEST(EncoderDouble, FailsCreationAndLacksEncodeSampleWhereDocumented) {
  const EncoderInfo* failing = FindIn(kCreateFailsDouble, fourcc::kE264);
  ASSERT_NE(failing, nullptr);
  const EncoderParams params = VideoParams(fourcc::kE264, 0);
  EXPECT_EQ(failing->createEncoder(fourcc::kE264, &params), nullptr);
  // A failed creation is counted like a successful one.
  EXPECT_EQ(ReadDoubleStats(kCreateFailsDouble)->createCalls, 1);

  const EncoderInfo* pcm = FindIn(kPcmDouble, MakeFourcc("PCM "));
  ASSERT_NE(pcm, nullptr);
  // The record itself is found, so a caller has to check this pointer before it encodes.
  EXPECT_EQ(pcm->encodeSample, nullptr);
  // The configuration lists the library under this key, but its table has no such record, and the
  // table decides.
  EXPECT_EQ(FindIn(kPcmDouble, fourcc::kSoftwareH264), nullptr) << "audio keys only";
}

TEST(EncoderDouble, CountsCallsThatBreakThePluginContract) {
  const EncoderInfo* info = FindIn(kSingleHeaderDouble, fourcc::kSoftwareH264);
  ASSERT_NE(info, nullptr);
  const EncoderParams params = VideoParams(fourcc::kSoftwareH264, 0);
  void* handle = info->createEncoder(fourcc::kSoftwareH264, &params);
  SampleRecord input = InputAt(1);
  // A real object, so that the output pointer is not null on entry but still points to valid
  // memory.
  SampleRecord stale{};
  SampleRecord* notCleared = &stale;
  info->encodeSample(handle, &input, &notCleared, nullptr);  // output not set to null first
  info->destroyEncoder(handle);
  info->destroyEncoder(handle);  // twice
  SampleRecord* packet = nullptr;
  info->encodeSample(handle, &input, &packet, nullptr);  // destroyed handle
  EXPECT_EQ(packet, nullptr);
  // One for the uncleared output pointer, one for the second destroy and one for encoding with a
  // destroyed handle. The first destroy is proper use and adds nothing.
  EXPECT_EQ(ReadDoubleStats(kSingleHeaderDouble)->misuseCalls, 3);
}

}  // namespace
}  // namespace kelvo::test
