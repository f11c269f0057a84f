// A muxer double: each AddStream makes a RecordingMuxerStream and keeps a
// copy of the settings head and codec header it was made from; GetType and
// BeginWrite answer what the test set; Close calls are counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/com_ptr.h"
#include "kelvo/interfaces.h"
#include "streams/double_unknown.h"
#include "streams/recording_muxer_stream.h"

namespace kelvo::test {

class RecordingMuxer final : public DoubleUnknown, public IMuxer {
 public:
  KELVO_DOUBLE_IUNKNOWN

  explicit RecordingMuxer(int32_t muxerType = 1, HRESULT beginWriteResult = S_OK);

  HRESULT AddStream(const SettingsHead* head, const CodecHeader* header, IMuxerStream** stream) noexcept override;
  HRESULT GetType(int32_t* muxerType) noexcept override;
  HRESULT BeginWrite() noexcept override;
  HRESULT Close() noexcept override;

  struct AddedStream {
    SettingsHead head{};
    bool headPresent = false;
    HeaderCall header;
    ComPtr<RecordingMuxerStream> stream;
  };

  size_t StreamCount() const;
  // A copy of the entry; the stream pointer holds a reference of its own.
  AddedStream Stream(size_t index) const;
  int32_t CloseCalls() const noexcept { return closeCalls_.load(); }

 protected:
  void* FindInterface(REFIID iid) noexcept override;

 private:
  const int32_t muxerType_;
  const HRESULT beginWriteResult_;
  mutable std::mutex mutex_;
  std::vector<AddedStream> streams_;
  std::atomic<int32_t> closeCalls_{0};
};

}  // namespace kelvo::test
