// The encoder-info functions written once for every encoder class: a record
// holds exactly the functions its class offers, bad arguments are refused
// before the class is reached, and results map onto the record's codes.
#include "plugin_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "kelvo/encoder_plugin.h"

namespace kelvo::encoders {
namespace {

// A packet to hand out; its address is all the entry looks at.
SampleRecord gPacket{};

// Encodes into a packet every second call; the header pair comes after the first call.
struct PairEncoder {
  // Static, so the count outlives the instance; the test compares it before and after the destroy
  // call.
  static inline int destroyed = 0;
  // This Create takes the parameters alone, while CodeEncoder's also takes the code; the entry has
  // to accept both forms.
  static std::unique_ptr<PairEncoder> Create(const EncoderParams&) noexcept { return std::make_unique<PairEncoder>(); }
  ~PairEncoder() { ++destroyed; }
  // Calls 0, 2, 4 give the packet and calls 1, 3, 5 give null. The same counter makes the header
  // pair available once it has left 0.
  void Encode(const SampleRecord*, SampleRecord** output) noexcept {
    *output = (calls++ % 2 == 0) ? &gPacket : nullptr;
  }
  // False means the pair does not exist yet, which the entry reports as 1; true becomes 0.
  bool GetHeaderPair(uint8_t** first, int32_t* firstLength, uint8_t** second, int32_t* secondLength) noexcept {
    if (calls == 0) return false;
    *first = bytes;
    *firstLength = 1;
    *second = bytes + 1;
    *secondLength = 1;
    return true;
  }
  int calls = 0;
  uint8_t bytes[2] = {7, 8};
};

// Serves several codes, sets the extra value itself, has one header.
struct CodeEncoder {
  // Shows two ways to refuse a creation: an exception for 0xBAD and a null pointer for 0. Both
  // must reach the caller as a null handle.
  static std::unique_ptr<CodeEncoder> Create(uint32_t fourcc, const EncoderParams&) {
    if (fourcc == 0xBAD) throw std::runtime_error("refused");
    return fourcc == 0 ? nullptr : std::make_unique<CodeEncoder>(CodeEncoder{fourcc});
  }
  // The third parameter marks a class that sets the extra value itself. The caller may pass null
  // for it, hence the check.
  void Encode(const SampleRecord*, SampleRecord** output, int64_t* extra) noexcept {
    *output = &gPacket;
    if (extra != nullptr) *extra = fourcc;
  }
  // Returns nothing, so there is no "not yet" answer: the entry reports 0 even for this empty
  // header.
  void GetHeader(uint8_t** data, int32_t* length) noexcept {
    *data = nullptr;
    *length = 0;
  }
  uint32_t fourcc;
};

// No encoding at all: its samples are written as they are.
struct RawEncoder {
  static std::unique_ptr<RawEncoder> Create(const EncoderParams&) noexcept { return std::make_unique<RawEncoder>(); }
};

TEST(PluginEntry, TheRecordHoldsWhatTheClassOffers) {
  // Declaring the records constexpr also proves that they can be built at compile time.
  constexpr EncoderInfo pair = PluginEntry<PairEncoder>::Info(0x11);
  constexpr EncoderInfo code = PluginEntry<CodeEncoder>::Info(0x22);
  constexpr EncoderInfo raw = PluginEntry<RawEncoder>::Info(0x33);
  const struct {
    const EncoderInfo& info;
    uint32_t fourcc;
    bool encodes, header, headerPair;
  } cases[] = {{pair, 0x11, true, false, true}, {code, 0x22, true, true, false}, {raw, 0x33, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fourcc);
    EXPECT_EQ(c.info.fourcc, c.fourcc);
    EXPECT_NE(c.info.createEncoder, nullptr);
    EXPECT_NE(c.info.destroyEncoder, nullptr);
    // Compares the presence of a function with the expected flag, so an unexpected function fails
    // just as a missing one does.
    EXPECT_EQ(c.info.encodeSample != nullptr, c.encodes);
    EXPECT_EQ(c.info.getHeader != nullptr, c.header);
    EXPECT_EQ(c.info.getHeaderPair != nullptr, c.headerPair);
    EXPECT_EQ(c.info.notCalled, nullptr);
  }
}

TEST(PluginEntry, CallsMapOntoTheResultCodes) {
  const EncoderInfo info = PluginEntry<PairEncoder>::Info(0x11);
  const EncoderParams params{};
  EXPECT_EQ(info.createEncoder(0x11, nullptr), nullptr) << "no parameter block";
  // Taken as a base because the counter is shared by all instances in the process.
  const int destroyedBefore = PairEncoder::destroyed;
  void* handle = info.createEncoder(0x11, &params);
  ASSERT_NE(handle, nullptr);

  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  int32_t firstLength = 0;
  int32_t secondLength = 0;
  // No sample has been encoded, so calls is still 0 and the class answers false.
  EXPECT_EQ(info.getHeaderPair(handle, &first, &firstLength, &second, &secondLength), 1) << "not there yet";
  EXPECT_EQ(info.getHeaderPair(nullptr, &first, &firstLength, &second, &secondLength), -1);
  EXPECT_EQ(info.getHeaderPair(handle, &first, nullptr, &second, &secondLength), -1);

  SampleRecord* output = &gPacket;
  // Starts at 5 so that the clearing to 0 can be seen.
  int64_t extra = 5;
  EXPECT_EQ(info.encodeSample(handle, nullptr, &output, &extra), 0);
  EXPECT_EQ(output, &gPacket);
  EXPECT_EQ(extra, 0) << "the extra value is cleared for a class that does not set it";
  // The second call leaves the output null, which maps to 1. It also shows that a null extra
  // pointer is accepted.
  EXPECT_EQ(info.encodeSample(handle, nullptr, &output, nullptr), 1) << "nothing came out";
  EXPECT_EQ(output, nullptr);
  EXPECT_EQ(info.encodeSample(handle, nullptr, nullptr, &extra), -1) << "nowhere to put the packet";
  // Reset to a non-null value, since the call before left it null and the clearing would not show.
  output = &gPacket;
  EXPECT_EQ(info.encodeSample(nullptr, nullptr, &output, &extra), -1);
  EXPECT_EQ(output, nullptr) << "the output is cleared before the handle is checked";

  // An ASSERT, because first and second are dereferenced next; 7 and 8 are the two entries of
  // bytes.
  ASSERT_EQ(info.getHeaderPair(handle, &first, &firstLength, &second, &secondLength), 0);
  EXPECT_EQ(*first, 7);
  EXPECT_EQ(*second, 8);
  info.destroyEncoder(handle);
  EXPECT_EQ(PairEncoder::destroyed, destroyedBefore + 1);
}

TEST(PluginEntry, TheCodeReachesTheClassAndNothingIsThrownAcross) {
  const EncoderInfo info = PluginEntry<CodeEncoder>::Info(0x22);
  const EncoderParams params{};
  EXPECT_EQ(info.createEncoder(0xBAD, &params), nullptr) << "a throwing creation is a refusal";
  EXPECT_EQ(info.createEncoder(0, &params), nullptr);
  // 0x44 differs from the record's own 0x22, so reading 0x44 back as the extra value proves that
  // the argument of the call reached the class, not the record's key.
  void* handle = info.createEncoder(0x44, &params);
  ASSERT_NE(handle, nullptr);
  SampleRecord* output = nullptr;
  int64_t extra = 0;
  EXPECT_EQ(info.encodeSample(handle, nullptr, &output, &extra), 0);
  EXPECT_EQ(extra, 0x44) << "the class sets the extra value";
  uint8_t* data = nullptr;
  // Starts at -1 so that the 0 written by GetHeader can be told from an untouched variable.
  int32_t length = -1;
  EXPECT_EQ(info.getHeader(handle, &data, &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(info.getHeader(handle, nullptr, &length), -1);
  info.destroyEncoder(handle);
}

}  // namespace
}  // namespace kelvo::encoders
