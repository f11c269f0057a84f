// What the encoder plug-in doubles and the tests that observe them share:
// the observation record, the names of the observation exports, the header
// blobs the doubles hand out, the keys they offer and where their hold-back
// count travels in the settings head.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"
#include "kelvo/records.h"

namespace kelvo::test {

// Input presentation times kept per library, in call order.
inline constexpr int32_t kMaxRecordedInputTimes = 4096;
// FOURCCs of the first creates kept per library, in call order.
inline constexpr int32_t kMaxRecordedCreates = 16;
// Hold-back counts above this are taken as this.
inline constexpr int32_t kMaxHoldBack = 1024;

// Counters of one double library since it was loaded or last reset. The
// library keeps them under a lock; a reader gets a copy.
struct EncoderDoubleStats {
  int32_t getEncodersCalls;
  int32_t createCalls;   // every CreateEncoder call, failed ones included
  int32_t liveHandles;   // created and not yet destroyed
  int32_t destroyCalls;  // DestroyEncoder with a live handle
  int32_t encodeCalls;   // EncodeSample with an input sample
  int32_t drainCalls;    // EncodeSample with a null input
  int32_t packetsOut;    // packets handed out by EncodeSample
  int32_t getHeaderCalls;
  int32_t getHeaderPairCalls;
  // Calls that break the plug-in contract: an unknown or destroyed handle,
  // DestroyEncoder twice, a null output address, an output pointer that was
  // not set to null first, a null parameter block.
  int32_t misuseCalls;
  int32_t createFourccCount;  // same as createCalls, capped at kMaxRecordedCreates
  uint32_t createFourccs[kMaxRecordedCreates];
  int32_t lastHoldBack;    // hold-back count of the last create
  int32_t inputTimeCount;  // all inputs, even beyond the recorded ones
  int64_t inputTimes[kMaxRecordedInputTimes];
  EncoderParams lastParams;  // copy of the block of the last create
};

extern "C" {
// Exports of every encoding double, found with FindExport.
typedef void (*EncoderDoubleGetStatsFn)(EncoderDoubleStats* out);
typedef void (*EncoderDoubleResetFn)(void);
typedef const char* (*EncoderDoubleNameFn)(void);
}
inline constexpr char kGetStatsExport[] = "KelvoEncoderDouble_GetStats";
inline constexpr char kResetExport[] = "KelvoEncoderDouble_Reset";
inline constexpr char kNameExport[] = "KelvoEncoderDouble_Name";

// The keys that every double with a table offers, once each in this order
// (the duplicate-key double: the whole list, then the whole list again;
// the audio-only double: kDoubleAudioKeys).
inline constexpr uint32_t kDoubleKeys[] = {
    fourcc::kSoftwareH264, fourcc::kE264, fourcc::kIntelH264, fourcc::kNvidiaH264, fourcc::kIXBX,
    fourcc::kAAVC,         fourcc::kCAMF, fourcc::kVTHW,      fourcc::kVT64,       fourcc::kHWEC,
    fourcc::kUREG,         fourcc::kH264, MakeFourcc("AAC "), MakeFourcc("PCM "),
};
// The keys of the audio-only double ('PCM '-like, without EncodeSample).
inline constexpr uint32_t kDoubleAudioKeys[] = {MakeFourcc("AAC "), MakeFourcc("PCM ")};
// A key that no double offers.
inline constexpr uint32_t kKeyNobodyOffers = MakeFourcc("NONE");

// Annex B parameter sets, each with its start code (GetHeaderPair), and the
// two in one blob (GetHeader).
inline constexpr uint8_t kDoubleSps[] = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0xC0, 0x1F, 0xDA, 0x01, 0x40, 0x16, 0xE8};
inline constexpr uint8_t kDoublePps[] = {0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80};
inline constexpr uint8_t kDoubleSingleHeader[] = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0xC0, 0x1F, 0xDA, 0x01, 0x40,
                                                  0x16, 0xE8, 0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80};

// The hold-back count K rides in the settings head at offset 20, which the
// engine carries unread: it lands at block offset 12 for video streams and
// at block offset 6260 for audio streams (the audio part is used when its
// FOURCC is non-zero).
inline constexpr size_t kHoldBackHeadOffset = 20;
inline constexpr size_t kHoldBackVideoBlockOffset = 12;
inline constexpr size_t kHoldBackAudioBlockOffset = 6260;

// Where each record names the library that offers it (NUL-terminated ASCII)
// and which occurrence of its key in the table it is (1 first, 2 second).
inline constexpr size_t kRecordNameOffset = offsetof(EncoderInfo, unread4);
inline constexpr size_t kRecordNameCapacity = 64;
inline constexpr size_t kRecordNumberOffset = offsetof(EncoderInfo, unread440);

}  // namespace kelvo::test
