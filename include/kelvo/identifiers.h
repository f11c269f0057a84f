// Class and interface identifiers, FOURCC codes, control command ids and the
// other named values that the engine, its hosts and its plug-ins share.
#pragma once

#include <cstdint>

#include "kelvo/com_types.h"

namespace kelvo {

// ---- Identifiers -----------------------------------------------------------

inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The engine object that a host creates through DllGetClassObject.
inline constexpr GUID CLSID_KelvoEx = {0xA016905B, 0x2C21, 0x4704, {0x95, 0xFD, 0x39, 0x1C, 0x8A, 0xB2, 0x6B, 0xB3}};
inline constexpr GUID IID_IKelvoEx = {0x0E486A5F, 0x7120, 0x4AC7, {0xBF, 0x1F, 0x2B, 0xAF, 0x30, 0xD2, 0x11, 0x46}};
inline constexpr GUID IID_IEncodeFilter = {
    0x40B8BE2F, 0xE9F4, 0x4EA4, {0x94, 0x0F, 0xC5, 0xED, 0x6C, 0x9E, 0xE0, 0xFE}};
inline constexpr GUID IID_ICaptureStreamEx = {
    0xF321BC22, 0x5F44, 0x4481, {0x98, 0x88, 0xF4, 0x23, 0xEB, 0xCE, 0x0A, 0xCB}};
inline constexpr GUID IID_ICaptureStreamControl = {
    0x5CA5D651, 0xE880, 0x471E, {0xA5, 0x53, 0x2C, 0x36, 0xA5, 0x98, 0x29, 0x33}};
inline constexpr GUID IID_ICaptureStreamProperty = {
    0x123AB767, 0x4D3A, 0x4E0C, {0xA8, 0x6D, 0xFB, 0x02, 0x3B, 0x99, 0x92, 0x04}};
inline constexpr GUID IID_IColorConverterFilter = {
    0xF7C6F2C9, 0x4620, 0x41CB, {0xB1, 0x9E, 0x31, 0xBE, 0xB7, 0x78, 0x29, 0xE7}};
inline constexpr GUID IID_ICaptureStreamPushFrameHandler = {
    0x83249EC9, 0x5FEF, 0x45F5, {0x8E, 0xF6, 0x82, 0x77, 0x78, 0xC6, 0x80, 0xFE}};
inline constexpr GUID IID_IFramePushSource = {
    0xE6B4BCA6, 0xD1A2, 0x405D, {0x8F, 0x64, 0x8B, 0x4D, 0x82, 0x6C, 0xD5, 0x70}};
inline constexpr GUID IID_IMuxerStreamProperty = {
    0x1F933277, 0x16A6, 0x4ACD, {0xA6, 0x11, 0x5C, 0xD2, 0x3A, 0x8C, 0x20, 0x8D}};
inline constexpr GUID CLSID_MuxerFactory = {
    0xF150A0CE, 0xA353, 0x450E, {0xAE, 0x8A, 0xD6, 0x20, 0x65, 0xD3, 0x6B, 0x95}};
inline constexpr GUID IID_IMuxerFactory = {
    0xC737C439, 0xB481, 0x4753, {0xA8, 0xBD, 0x14, 0xEE, 0xAB, 0xB4, 0x37, 0xB5}};
// Answered by the muxers that ObjBroker makes: how the file is going
// (first write failure, state and packet count of every stream).
inline constexpr GUID IID_IMuxerStatus = {0x6D2B9E41, 0x3C7A, 0x4F58, {0x9A, 0x1E, 0x52, 0xB8, 0x0C, 0x74, 0xE3, 0x19}};
// Answered by the muxers that ObjBroker makes: live copies of the output.
inline constexpr GUID IID_IMuxerLiveOutput = {
    0xD708378F, 0x0F06, 0x4ACB, {0x85, 0x59, 0xA3, 0x33, 0x99, 0x57, 0xF3, 0xE0}};
// Answered by the muxers that ObjBroker makes: the limits that split the
// output into parts.
inline constexpr GUID IID_IMuxerSegments = {
    0x9C3E5A17, 0x4B2D, 0x4E61, {0x8F, 0x0A, 0x3D, 0x71, 0xC6, 0x5B, 0x92, 0xE4}};
inline constexpr GUID CLSID_EncoderConfigList = {
    0x540A7D1C, 0x96D7, 0x49B9, {0x84, 0xFD, 0xA9, 0xE5, 0x1A, 0x56, 0xAD, 0xEA}};
inline constexpr GUID IID_IEncoderConfigList = {
    0x03244199, 0xC5F1, 0x4DD1, {0xAA, 0xF4, 0xBD, 0x77, 0x04, 0xF6, 0x3D, 0x71}};
// Answered by the colour-converting source with its inner unknown, which
// carries its configuration operations.
inline constexpr GUID IID_ColorConverterInner = {
    0x42D44AA8, 0x4387, 0x4CD2, {0xBB, 0x3C, 0xFA, 0xC7, 0xF2, 0x76, 0x0C, 0xB3}};
inline constexpr GUID IID_ColorConverterInnerAlt = {
    0x4437A9F7, 0xBE16, 0x4D9E, {0xA1, 0xF1, 0x10, 0x41, 0xF2, 0xDF, 0xD7, 0x66}};

// ---- FOURCC codes ----------------------------------------------------------

// The first character is the lowest byte.
constexpr uint32_t MakeFourcc(const char (&code)[5]) noexcept {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

namespace fourcc {
// Data stream kinds.
inline constexpr uint32_t kKeyboard = MakeFourcc("keyb");
inline constexpr uint32_t kMarker = MakeFourcc("mark");
inline constexpr uint32_t kMouse = MakeFourcc("mice");
// Pixel formats and already-encoded video that sources deliver.
inline constexpr uint32_t kYV12 = MakeFourcc("YV12");
inline constexpr uint32_t kYUV2 = MakeFourcc("YUV2");
inline constexpr uint32_t kH264 = MakeFourcc("H264");
inline constexpr uint32_t kMJPG = MakeFourcc("MJPG");
// Encoder keys and video selection codes.
inline constexpr uint32_t kSoftwareH264 = MakeFourcc("C264");
inline constexpr uint32_t kSoftwareHevc = MakeFourcc("C265");
inline constexpr uint32_t kSoftwareAv1 = MakeFourcc("CAV1");
inline constexpr uint32_t kNvidiaH264 = MakeFourcc("N264");
inline constexpr uint32_t kIntelH264 = MakeFourcc("I264");
inline constexpr uint32_t kE264 = MakeFourcc("E264");
inline constexpr uint32_t kIXBX = MakeFourcc("IXBX");
inline constexpr uint32_t kAAVC = MakeFourcc("AAVC");
inline constexpr uint32_t kCAMF = MakeFourcc("CAMF");
inline constexpr uint32_t kVT64 = MakeFourcc("VT64");
inline constexpr uint32_t kVTHW = MakeFourcc("VTHW");
inline constexpr uint32_t kHWEC = MakeFourcc("HWEC");
inline constexpr uint32_t kCVTB = MakeFourcc("CVTB");
inline constexpr uint32_t kUREG = MakeFourcc("UREG");
// Audio encoder keys.
inline constexpr uint32_t kAac = MakeFourcc("AAC ");
inline constexpr uint32_t kPcm = MakeFourcc("PCM ");
}  // namespace fourcc

static_assert(fourcc::kYV12 == 0x32315659u);
static_assert(fourcc::kSoftwareH264 == 0x34363243u);
static_assert(fourcc::kSoftwareHevc == 0x35363243u);
static_assert(fourcc::kMouse == 0x6563696Du);

// ---- Stream kinds, sample kinds --------------------------------------------

inline constexpr int32_t kStreamTypeExtraData = 0;
inline constexpr int32_t kStreamTypeVideo = 2;
inline constexpr int32_t kStreamTypeAudio = 3;

inline constexpr int32_t kMediaTypeVideo = 2;
inline constexpr int32_t kFormatKindBitmap = 0;
inline constexpr int32_t kFormatKindPlanar = 1;

inline constexpr int32_t kCodecHeaderNone = 0;
inline constexpr int32_t kCodecHeaderPair = 1;
inline constexpr int32_t kCodecHeaderSingle = 2;

inline constexpr int64_t kTimeNotSet = -1;

// ---- ICaptureStreamControl command ids -------------------------------------

namespace control {
inline constexpr uint32_t kStopDelivering = 0x1;         // data: null
inline constexpr uint32_t kCaptureRect = 0x10002;        // data: four int32
inline constexpr uint32_t kPushAttemptFailed = 0x10005;  // data: null
inline constexpr uint32_t kPixelFormat = 0x10006;        // data: uint32 FOURCC
inline constexpr uint32_t kFrameRate = 0x10007;          // data: double
inline constexpr uint32_t kTakeMode = 0x10009;           // data: int32, converter only
inline constexpr uint32_t kPassThroughSetup = 0x1000A;   // data: settings from byte 6256
inline constexpr uint32_t kStreamIdOneBlock = 0x1000B;   // data: settings from byte 6272
}  // namespace control

// Property id 0 of ICaptureStreamProperty / IMuxerStreamProperty: stream id.
inline constexpr uint32_t kPropertyStreamId = 0;

}  // namespace kelvo
