// Fixed-size records that cross the engine's boundary. Hosts, plug-ins and
// muxers read them byte for byte: every offset named here is binding, and
// callers zero-fill a record and reserve its full size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvo/com_types.h"

namespace kelvo {

// ---- Sample record (136 bytes) ---------------------------------------------
// One record carries video frames, data samples and encoded packets; the
// bytes from 16 to 111 are read through the view that the sample's kind names.

// A data sample or encoded packet.
struct DataView {
  uint8_t* payload;  // 16
  int32_t length;    // 24: payload length in bytes
  int32_t capacity;  // 28: only in copies that the engine owns
  uint8_t unused[80];
};

// A planar YUV 4:2:0 video frame with an optional alpha plane.
struct PlanarView {
  int32_t layoutCode;  // 16
  uint8_t pad20[4];
  uint8_t* planes[4];    // 24: Y, U (Cb), V (Cr), alpha or null
  int32_t width;         // 56
  int32_t height;        // 60
  int32_t strides[4];    // 64
  uint8_t reserved[32];  // 80
};

// Windows BITMAPINFOHEADER, as host bitmap frames carry it.
struct BitmapInfoHeader {
  uint32_t size;  // 40
  int32_t width;
  int32_t height;  // negative in some host frames
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};

// A bitmap video frame (format kind 0).
struct BitmapView {
  BitmapInfoHeader header;  // 16
  uint8_t* pixels;          // 56: sizeImage bytes
  uint8_t unused[48];
};

struct SampleRecord {
  int32_t mediaType;  // 0: 2 for video frames
  uint8_t pad4[4];
  int32_t formatKind;  // 8: video frames: 1 planar, 0 bitmap
  uint8_t pad12[4];
  union {
    DataView data;
    PlanarView planar;
    BitmapView bitmap;
  };                         // 16
  int64_t presentationTime;  // 112: 100-ns units, -1 = not set
  int64_t decodeTime;        // 120: 100-ns units, -1 = not set
  int32_t duration;          // 128: 100-ns units
  uint8_t pad132[4];
};

// The video form of the sample record.
using FrameRecord = SampleRecord;

static_assert(sizeof(DataView) == 96 && sizeof(PlanarView) == 96 && sizeof(BitmapView) == 96);
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(sizeof(SampleRecord) == 136);
static_assert(offsetof(SampleRecord, mediaType) == 0);
static_assert(offsetof(SampleRecord, formatKind) == 8);
static_assert(offsetof(SampleRecord, data) + offsetof(DataView, payload) == 16);
static_assert(offsetof(SampleRecord, data) + offsetof(DataView, length) == 24);
static_assert(offsetof(SampleRecord, data) + offsetof(DataView, capacity) == 28);
static_assert(offsetof(SampleRecord, planar) + offsetof(PlanarView, layoutCode) == 16);
static_assert(offsetof(SampleRecord, planar) + offsetof(PlanarView, planes) == 24);
static_assert(offsetof(SampleRecord, planar) + offsetof(PlanarView, width) == 56);
static_assert(offsetof(SampleRecord, planar) + offsetof(PlanarView, height) == 60);
static_assert(offsetof(SampleRecord, planar) + offsetof(PlanarView, strides) == 64);
static_assert(offsetof(SampleRecord, planar) + offsetof(PlanarView, reserved) == 80);
static_assert(offsetof(SampleRecord, bitmap) + offsetof(BitmapView, header) == 16);
static_assert(offsetof(SampleRecord, bitmap) + offsetof(BitmapView, header) + offsetof(BitmapInfoHeader, width) == 20);
static_assert(offsetof(SampleRecord, bitmap) + offsetof(BitmapView, header) + offsetof(BitmapInfoHeader, height) == 24);
static_assert(offsetof(SampleRecord, bitmap) + offsetof(BitmapView, header) + offsetof(BitmapInfoHeader, planes) == 28);
static_assert(offsetof(SampleRecord, bitmap) + offsetof(BitmapView, header) + offsetof(BitmapInfoHeader, bitCount) ==
              30);
static_assert(offsetof(SampleRecord, bitmap) + offsetof(BitmapView, header) + offsetof(BitmapInfoHeader, compression) ==
              32);
static_assert(offsetof(SampleRecord, bitmap) + offsetof(BitmapView, header) + offsetof(BitmapInfoHeader, sizeImage) ==
              36);
static_assert(offsetof(SampleRecord, bitmap) + offsetof(BitmapView, pixels) == 56);
static_assert(offsetof(SampleRecord, presentationTime) == 112);
static_assert(offsetof(SampleRecord, decodeTime) == 120);
static_assert(offsetof(SampleRecord, duration) == 128);

// ---- Capture settings record (10352 bytes) ---------------------------------

inline constexpr size_t kSettingsHeadSize = 6256;
inline constexpr size_t kCaptureSettingsSize = 10352;

// Settings head: what travels on into the filter, the encoder and the muxer.
struct SettingsHead {
  int32_t streamType;  // 0: 0 extra data, 2 video, 3 audio
  uint8_t unread4[4];
  uint32_t fourcc;  // 8: encoder key or video selection code
  int32_t width;    // 12: video width; audio: first audio value
  int32_t height;   // 16: video height; audio: second audio value
  uint8_t unread20[4];
  double frameRate;       // 24
  int32_t bitRate;        // 32
  int32_t bitRateFlag;    // 36
  uint8_t carried[6216];  // 40: carried unread to the encoder
};

// Both ends inclusive; all zero means no cropping.
struct CropRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Capture tail: read at admission only.
struct CaptureTail {
  CropRect crop;                   // 6256; also the start of the pass-through block
  uint8_t streamIdOneBlock[4080];  // 6272
};

struct CaptureSettings {
  SettingsHead head;  // 0
  CaptureTail tail;   // 6256
};

static_assert(sizeof(SettingsHead) == kSettingsHeadSize);
static_assert(offsetof(SettingsHead, streamType) == 0);
static_assert(offsetof(SettingsHead, fourcc) == 8);
static_assert(offsetof(SettingsHead, width) == 12);
static_assert(offsetof(SettingsHead, height) == 16);
static_assert(offsetof(SettingsHead, frameRate) == 24);
static_assert(offsetof(SettingsHead, bitRate) == 32);
static_assert(offsetof(SettingsHead, bitRateFlag) == 36);
static_assert(offsetof(SettingsHead, carried) == 40);
static_assert(sizeof(CropRect) == 16);
static_assert(sizeof(CaptureTail) == 4096);
static_assert(sizeof(CaptureSettings) == kCaptureSettingsSize);
static_assert(offsetof(CaptureSettings, tail) + offsetof(CaptureTail, crop) == 6256);
static_assert(offsetof(CaptureSettings, tail) + offsetof(CaptureTail, streamIdOneBlock) == 6272);

// ---- Stream information record (560 bytes) ---------------------------------

struct StreamInfo {
  int32_t streamType;  // 0
  uint8_t unread4[4];
  uint32_t fourcc;  // 8: pixel format or data kind
  uint8_t unread12[404];
  int32_t width;   // 416
  int32_t height;  // 420
  uint8_t unread424[32];
  int32_t referenceWidth;   // 456: coordinates of the crop rectangle
  int32_t referenceHeight;  // 460
  uint8_t unread464[32];
  int32_t audioValue1;  // 496
  int32_t audioValue2;  // 500
  uint8_t unread504[56];
};

static_assert(sizeof(StreamInfo) == 560);
static_assert(offsetof(StreamInfo, fourcc) == 8);
static_assert(offsetof(StreamInfo, width) == 416);
static_assert(offsetof(StreamInfo, height) == 420);
static_assert(offsetof(StreamInfo, referenceWidth) == 456);
static_assert(offsetof(StreamInfo, referenceHeight) == 460);
static_assert(offsetof(StreamInfo, audioValue1) == 496);
static_assert(offsetof(StreamInfo, audioValue2) == 500);

// ---- Stream property record (4096 bytes) -----------------------------------

struct StreamProperty {
  int32_t streamId;  // 0
  uint8_t unread[4092];
};

static_assert(sizeof(StreamProperty) == 4096);

// ---- Codec header record (4104 bytes) --------------------------------------

struct CodecHeader {
  int32_t kind;         // 0: 0 none, 1 two blobs, 2 one blob
  int32_t streamId;     // 4
  uint8_t* blob1;       // 8: the record's own copy
  int32_t blob1Length;  // 16
  uint8_t pad20[4];
  uint8_t* blob2;       // 24: kind 1 only
  int32_t blob2Length;  // 32
  uint8_t pad36[4];
  uint8_t zero[4064];  // 40
};

static_assert(sizeof(CodecHeader) == 4104);
static_assert(offsetof(CodecHeader, streamId) == 4);
static_assert(offsetof(CodecHeader, blob1) == 8);
static_assert(offsetof(CodecHeader, blob1Length) == 16);
static_assert(offsetof(CodecHeader, blob2) == 24);
static_assert(offsetof(CodecHeader, blob2Length) == 32);
static_assert(offsetof(CodecHeader, zero) == 40);

// ---- Encoder parameter block (41504 bytes) ---------------------------------

// Settings head bytes 8 to 6255.
struct VideoEncoderParams {
  uint32_t fourcc;  // +0
  int32_t width;    // +4
  int32_t height;   // +8
  uint8_t unread12[4];
  double frameRate;       // +16
  int32_t bitRate;        // +24
  int32_t bitRateFlag;    // +28
  uint8_t carried[6216];  // +32
};

// Settings head bytes 8 to 6215.
struct AudioEncoderParams {
  uint32_t fourcc;      // +0
  int32_t audioValue1;  // +4
  int32_t audioValue2;  // +8
  uint8_t carried[6196];
};

struct EncoderParams {
  VideoEncoderParams video;  // 0
  AudioEncoderParams audio;  // 6248
  uint8_t zero12456[8];
  int32_t muxerType;  // 12464
  uint8_t zero12468[29036];
};

static_assert(sizeof(VideoEncoderParams) == 6248);
static_assert(offsetof(VideoEncoderParams, width) == 4);
static_assert(offsetof(VideoEncoderParams, height) == 8);
static_assert(offsetof(VideoEncoderParams, frameRate) == 16);
static_assert(offsetof(VideoEncoderParams, bitRate) == 24);
static_assert(sizeof(AudioEncoderParams) == 6208);
static_assert(sizeof(EncoderParams) == 41504);
static_assert(offsetof(EncoderParams, audio) == 6248);
static_assert(offsetof(EncoderParams, zero12456) == 12456);
static_assert(offsetof(EncoderParams, muxerType) == 12464);
static_assert(offsetof(EncoderParams, zero12468) == 12468);

// ---- Configuration entry (524 bytes) ---------------------------------------

struct ConfigEntry {
  uint32_t unread;          // 0
  KelvoChar fileName[260];  // 4: plug-in library, relative to the plug-in folder
};

static_assert(sizeof(ConfigEntry) == 524);
static_assert(offsetof(ConfigEntry, fileName) == 4);

// ---- Muxer status record (4624 bytes, IMuxerStatus) ------------------------

inline constexpr int kMuxerStatusStreams = 256;
inline constexpr int kMuxerStatusTextLength = 256;

// State of one stream of the muxer, in AddStream order.
enum MuxerStreamState : int32_t {
  kMuxerStreamNone = 0,     // no stream at this index
  kMuxerStreamWaiting = 1,  // waiting for its codec header (or for BeginWrite)
  kMuxerStreamWriting = 2,  // its packets go to the file (or the data sidecar)
  kMuxerStreamLeftOut = 3,  // left out of the file: its packets are dropped
};

struct MuxerStreamStatus {
  int32_t state;  // 0: MuxerStreamState
  uint8_t zero4[4];
  uint64_t packetsWritten;  // 8: packets (data streams: samples) written
};

struct MuxerStatus {
  int32_t writeError;   // 0: first write failure, 0 none; else an errno code (ENOSPC, EFBIG, EIO...)
  int32_t streamCount;  // 4: streams added, the first kMuxerStatusStreams of them below
  uint8_t zero8[8];
  // 16: what the first write failure was, UTF-16, zero-terminated ("" when none).
  KelvoChar writeErrorText[kMuxerStatusTextLength];
  MuxerStreamStatus streams[kMuxerStatusStreams];  // 528
};

static_assert(sizeof(MuxerStreamStatus) == 16);
static_assert(offsetof(MuxerStreamStatus, packetsWritten) == 8);
static_assert(sizeof(MuxerStatus) == 4624);
static_assert(offsetof(MuxerStatus, writeError) == 0);
static_assert(offsetof(MuxerStatus, streamCount) == 4);
static_assert(offsetof(MuxerStatus, writeErrorText) == 16);
static_assert(offsetof(MuxerStatus, streams) == 528);

}  // namespace kelvo
