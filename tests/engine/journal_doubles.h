// Filter, muxer and muxer-stream doubles that write every call into one
// shared journal, so that tests can check the order of the engine's calls
// and the references each side holds.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"

namespace kelvo::testing {

using Journal = std::vector<std::string>;

// Reference counting of a double: starts at one for the test's own hold.
class Counted {
 public:
  ULONG Add() { return static_cast<ULONG>(++references_); }
  ULONG Drop() { return static_cast<ULONG>(--references_); }
  int References() const { return references_.load(); }

 private:
  std::atomic<int> references_{1};
};

class JournalSource final : public ICaptureStreamEx {
 public:
  explicit JournalSource(int32_t streamType) : streamType_(streamType) {}
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG AddRef() noexcept override { return count.Add(); }
  ULONG Release() noexcept override { return count.Drop(); }
  HRESULT Init() noexcept override { return S_OK; }
  HRESULT Start() noexcept override { return S_OK; }
  HRESULT GetSample(SampleRecord** sample) noexcept override {
    *sample = nullptr;
    return S_OK;
  }
  HRESULT ReleaseSample(SampleRecord*) noexcept override { return S_OK; }
  HRESULT GetInfo(StreamInfo* info) noexcept override {
    info->streamType = streamType_;
    return S_OK;
  }
  Counted count;

 private:
  int32_t streamType_;
};

// A filter whose settings head says what stream it is; it also answers
// ICaptureStreamEx and the push handler when asked to, like the cursor
// capture stream does.
class JournalFilter final : public IEncodeFilter, public ICaptureStreamEx, public ICaptureStreamPushFrameHandler {
 public:
  JournalFilter(Journal* journal, std::string name, int32_t streamType, uint32_t fourcc, bool isStream);

  HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG AddRef() noexcept override { return count.Add(); }
  ULONG Release() noexcept override { return count.Drop(); }

  HRESULT Init() noexcept override {
    Note("Init");
    return initResult;
  }
  HRESULT Start() noexcept override { return Note("Start"); }
  HRESULT Stop() noexcept override;
  HRESULT SetSource(ICaptureStreamEx* source) noexcept override;
  HRESULT GetSource(ICaptureStreamEx** source) noexcept override;
  HRESULT SetMuxerStream(IMuxerStream* stream) noexcept override;
  HRESULT SetSettings(const SettingsHead* settings) noexcept override;
  HRESULT GetSettings(SettingsHead* settings) noexcept override;
  HRESULT SetMuxerType(int32_t muxerType) noexcept override;
  HRESULT GetMuxerType(int32_t* muxerType) noexcept override;
  HRESULT GetCodecHeader(CodecHeader** header) noexcept override;
  HRESULT Pause() noexcept override { return Note("Pause"); }
  HRESULT Resume() noexcept override { return Note("Resume"); }
  HRESULT SetStreamId(int32_t streamId) noexcept override;
  HRESULT GetStreamId(int32_t* streamId) noexcept override;
  HRESULT Abort() noexcept override { return Note("Abort"); }
  // ICaptureStreamEx (Init and Start shared with the filter face)
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord*) noexcept override { return S_OK; }
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  // ICaptureStreamPushFrameHandler
  HRESULT EnablePushMode() noexcept override { return Note("EnablePushMode"); }
  HRESULT PushFrame(SampleRecord*) noexcept override { return S_OK; }
  HRESULT SetNextHandler(ICaptureStreamPushFrameHandler* next) noexcept override;

  Counted count;
  ICaptureStreamEx* source = nullptr;   // one reference held
  IMuxerStream* muxerStream = nullptr;  // one reference held
  ICaptureStreamPushFrameHandler* nextHandler = nullptr;
  int32_t muxerType = -1;
  CodecHeader header{};
  HRESULT initResult = S_OK;

 private:
  HRESULT Note(const char* call);

  Journal* journal_;
  std::string name_;
  SettingsHead head_{};
  bool isStream_;
};

class JournalMuxerStream final : public IMuxerStream, public IMuxerStreamProperty {
 public:
  JournalMuxerStream(Journal* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG AddRef() noexcept override { return count.Add(); }
  ULONG Release() noexcept override { return count.Drop(); }
  HRESULT WriteSample(SampleRecord*, int64_t) noexcept override { return S_OK; }
  HRESULT SetCodecHeader(const CodecHeader* header) noexcept override;
  HRESULT SetProperty(uint32_t id, const StreamProperty* record) noexcept override;
  Counted count;

 private:
  Journal* journal_;
  std::string name_;
};

class JournalMuxer final : public IMuxer {
 public:
  explicit JournalMuxer(Journal* journal, int32_t type = 1) : journal_(journal), type_(type) {}
  ~JournalMuxer();
  HRESULT QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return count.Add(); }
  ULONG Release() noexcept override { return count.Drop(); }
  HRESULT AddStream(const SettingsHead* head, const CodecHeader* header, IMuxerStream** stream) noexcept override;
  HRESULT GetType(int32_t* muxerType) noexcept override;
  HRESULT BeginWrite() noexcept override;
  HRESULT Close() noexcept override;

  Counted count;
  HRESULT beginWriteResult = S_OK;
  // How AddStream answers the stream of that index: its result, and
  // whether it hands back a stream.
  struct LeftOut {
    size_t index;
    HRESULT result;
  };
  std::vector<LeftOut> leftOut;
  std::vector<JournalMuxerStream*> streams;

 private:
  Journal* journal_;
  int32_t type_;
  size_t calls_ = 0;
};

}  // namespace kelvo::testing
