// Every interface that crosses the engine's boundary, in the binary form of
// the component object model: slots 0 to 2 are IUnknown's, the operations
// below follow in declaration order. Interfaces carry no data and no
// destructor, so their tables hold exactly these slots.
#pragma once

#include <cstdint>

#include "kelvo/com_types.h"
#include "kelvo/records.h"

struct ICaptureStreamEx;
struct IMuxer;
struct IMuxerStream;

// The engine: IID_IKelvoEx.
struct IKelvoEx : public IUnknown {
  virtual HRESULT Init() = 0;   // 3
  virtual HRESULT Start() = 0;  // 4
  virtual HRESULT Stop() = 0;   // 5
  // E_FAIL for a refused stream, a video stream whose pixel format the
  // engine cannot convert (none, or one outside its table) included.
  virtual HRESULT AddCaptureStream(IUnknown* stream,
                                   const kelvo::CaptureSettings* settings) = 0;  // 6
  virtual HRESULT SetMuxer(IMuxer* muxer) = 0;                                   // 7
  virtual HRESULT SetOutputFile(const KelvoChar* path, int32_t muxerType) = 0;   // 8
  virtual HRESULT SetExtraValues(int64_t value1, int64_t value2) = 0;            // 9
  virtual HRESULT Pause() = 0;                                                   // 10
  virtual HRESULT Resume() = 0;                                                  // 11
};

// An encoding filter, driven by the engine: IID_IEncodeFilter.
struct IEncodeFilter : public IUnknown {
  virtual HRESULT Init() = 0;                                            // 3
  virtual HRESULT Start() = 0;                                           // 4
  virtual HRESULT Stop() = 0;                                            // 5
  virtual HRESULT SetSource(ICaptureStreamEx* source) = 0;               // 6
  virtual HRESULT GetSource(ICaptureStreamEx** source) = 0;              // 7
  virtual HRESULT SetMuxerStream(IMuxerStream* stream) = 0;              // 8
  virtual HRESULT SetSettings(const kelvo::SettingsHead* settings) = 0;  // 9
  virtual HRESULT GetSettings(kelvo::SettingsHead* settings) = 0;        // 10
  virtual HRESULT SetMuxerType(int32_t muxerType) = 0;                   // 11
  virtual HRESULT GetMuxerType(int32_t* muxerType) = 0;                  // 12
  virtual HRESULT GetCodecHeader(kelvo::CodecHeader** header) = 0;       // 13
  virtual HRESULT Pause() = 0;                                           // 14
  virtual HRESULT Resume() = 0;                                          // 15
  virtual HRESULT SetStreamId(int32_t streamId) = 0;                     // 16
  virtual HRESULT GetStreamId(int32_t* streamId) = 0;                    // 17
  virtual HRESULT Abort() = 0;                                           // 18
};

// A stream that hands out samples: IID_ICaptureStreamEx.
struct ICaptureStreamEx : public IUnknown {
  virtual HRESULT Init() = 0;                                      // 3
  virtual HRESULT Start() = 0;                                     // 4
  virtual HRESULT GetSample(kelvo::SampleRecord** sample) = 0;     // 5
  virtual HRESULT ReleaseSample(kelvo::SampleRecord* sample) = 0;  // 6
  virtual HRESULT GetInfo(kelvo::StreamInfo* info) = 0;            // 7
};

// The colour-converting source's input side; reached through the object,
// never by query.
struct ICaptureFilterEx : public IUnknown {
  virtual HRESULT AttachSource(ICaptureStreamEx* source) = 0;      // 3
  virtual HRESULT GetOutputStream(ICaptureStreamEx** stream) = 0;  // 4
};

// The crop setting of the colour-converting source: IID_IColorConverterFilter.
struct IColorConverterFilter : public IUnknown {
  virtual HRESULT SetCropRect(const kelvo::CropRect* rect) = 0;  // 3
};

// Commands to a stream (ids in kelvo::control): IID_ICaptureStreamControl.
struct ICaptureStreamControl : public IUnknown {
  virtual HRESULT Control(uint32_t command, void* data) = 0;  // 3
};

// Properties of a stream; id 0 gives the stream id: IID_ICaptureStreamProperty.
struct ICaptureStreamProperty : public IUnknown {
  virtual HRESULT GetProperty(uint32_t id, kelvo::StreamProperty* buffer) = 0;  // 3
};

// A receiver of pushed frames: IID_ICaptureStreamPushFrameHandler.
struct ICaptureStreamPushFrameHandler : public IUnknown {
  virtual HRESULT EnablePushMode() = 0;                                      // 3
  virtual HRESULT PushFrame(kelvo::SampleRecord* frame) = 0;                 // 4
  virtual HRESULT SetNextHandler(ICaptureStreamPushFrameHandler* next) = 0;  // 5
};

// A host source that pushes frames to a registered handler: IID_IFramePushSource.
struct IFramePushSource : public IUnknown {
  virtual HRESULT RegisterHandler(ICaptureStreamPushFrameHandler* handler) = 0;  // 3
};

// ---- Outside objects of the component library ------------------------------

// A property setter of a muxer stream: IID_IMuxerStreamProperty.
struct IMuxerStreamProperty : public IUnknown {
  virtual HRESULT SetProperty(uint32_t id, const kelvo::StreamProperty* record) = 0;  // 3
};

// One stream of the output file, reached through IMuxer::AddStream.
struct IMuxerStream : public IUnknown {
  // The record is valid only during the call; extra is 0, or for audio the
  // value that the encoder reported.
  virtual HRESULT WriteSample(kelvo::SampleRecord* sample, int64_t extra) = 0;  // 3
  // The record stays the caller's; the stream copies what it needs.
  virtual HRESULT SetCodecHeader(const kelvo::CodecHeader* header) = 0;  // 4
};

// The output file, made by the muxer factory or handed over by the host.
struct IMuxer : public IUnknown {
  virtual HRESULT AddStream(const kelvo::SettingsHead* head, const kelvo::CodecHeader* header,
                            IMuxerStream** stream) = 0;  // 3
  virtual HRESULT GetType(int32_t* muxerType) = 0;       // 4
  virtual HRESULT BeginWrite() = 0;                      // 5
  virtual HRESULT Close() = 0;                           // 6
};

// How a muxer's file is going: IID_IMuxerStatus, answered by the muxer's
// QueryInterface. A host polls it while recording to learn at once that
// the file can no longer be written (disk full, file size limit) or that
// a stream is left out. Safe to call from any thread, before and after
// Close; the caller zero-fills the record and reserves its full size.
struct IMuxerStatus : public IUnknown {
  virtual HRESULT GetStatus(kelvo::MuxerStatus* status) = 0;  // 3
};

// Live copies of a muxer's output (an rtmp:// or srt:// address, a local
// .m3u8 playlist): IID_IMuxerLiveOutput, answered by the muxers that
// ObjBroker makes. A host adds them before BeginWrite; each gets every
// audio and video packet the file gets, and one that fails ends alone,
// the file going on. A muxer made for a live target is its output 0.
struct IMuxerLiveOutput : public IUnknown {
  // E_INVALIDARG for any other target, E_FAIL after BeginWrite.
  virtual HRESULT AddLiveOutput(const KelvoChar* target) = 0;  // 3
  // Output index: *state 0 connecting, 1 sending, 2 finished, 3 failed;
  // text (capacity units, zero-terminated) the reason of a failure, with
  // the target's credentials masked. E_INVALIDARG for an unknown index.
  virtual HRESULT GetLiveState(int32_t index, int32_t* state, KelvoChar* text, int32_t capacity) = 0;  // 4
};

// Splitting the output into parts: IID_IMuxerSegments, answered by the
// muxers that ObjBroker makes. Called before BeginWrite; each limit 0 for
// none. With a limit the output path names no file: the parts are
// "<name>-000<.ext>", "<name>-001<.ext>"... (kelvo/segment_names.h), each
// begun at the first key frame of the video at or past the limit.
struct IMuxerSegments : public IUnknown {
  // maxDuration: 100-ns units of media time per part; maxBytes: bytes of
  // container file per part. E_FAIL for a negative limit or after
  // BeginWrite.
  virtual HRESULT SetSegmentLimits(int64_t maxDuration, int64_t maxBytes) = 0;  // 3
};

// Makes a muxer for an output path: CLSID_MuxerFactory / IID_IMuxerFactory.
struct IMuxerFactory : public IUnknown {
  virtual HRESULT Reserved() = 0;                                           // 3: not called by the engine
  virtual HRESULT AddStreamInfo(const kelvo::SettingsHead* head) = 0;       // 4
  virtual HRESULT SetOutput(int32_t muxerType, const KelvoChar* path) = 0;  // 5
  virtual HRESULT CreateMuxer(IMuxer** muxer) = 0;                          // 6
};

// The list of encoder plug-in libraries read from the configuration file:
// CLSID_EncoderConfigList / IID_IEncoderConfigList.
struct IEncoderConfigList : public IUnknown {
  virtual HRESULT Load(const KelvoChar* path, int32_t mode) = 0;  // 3
  virtual HRESULT Unload() = 0;                                   // 4
  virtual HRESULT Reserved5() = 0;                                // 5: not called by the engine
  virtual HRESULT Reserved6() = 0;                                // 6: not called by the engine
  // The entries that offer the key, in configuration order, or null; *count
  // receives their number. The array stays the list's until Unload.
  virtual const kelvo::ConfigEntry* GetEntries(uint32_t fourcc, int32_t* count) = 0;  // 7
};

// The component library's creation export, looked up by name at run time.
extern "C" typedef HRESULT (*QvCreateInstanceFn)(const GUID* clsid, IUnknown* outer, uint32_t context, const GUID* iid,
                                                 void** out);

// The engine library's one export.
extern "C" typedef HRESULT (*DllGetClassObjectFn)(REFCLSID clsid, REFIID iid, void** out);
