#include "log_sink.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "common/native_thread.h"
#include "log_line.h"
#include "log_os.h"

namespace qvlog {

namespace {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

class Sink {
 public:
  void Write(std::string_view message) noexcept {
    const uint32_t threadId = kelvo::common::CurrentThreadId();
    try {
      // One lock around time stamp and write keeps the file in time order.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!chosen_) Choose();
      const std::string line = BuildLine(os::LocalNow(), threadId, message);
      if (!file_.Append(line)) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
      }
    } catch (...) {
      // Out of memory or a broken lock: the line is lost, the caller goes on.
    }
  }

  void Reset() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.Close();
    chosen_ = false;
  }

  // At process end a thread may have been killed while it held the lock;
  // then the file stays open rather than the exit hanging.
  void ResetUnlessBusy() noexcept {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    file_.Close();
    chosen_ = false;
  }

 private:
  // Leaves the file closed for stderr.
  void Choose() {
    chosen_ = true;
    const std::optional<std::string> configured = os::EnvironmentUtf8("KELVO_LOG");
    if (configured && *configured == "-") return;
    if (configured && !configured->empty()) {
      file_.Open(PathFromUtf8(*configured));
      return;
    }
    const std::filesystem::path folder = os::UserLogFolder();
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    file_.Open(folder / "kelvo.log");
  }

  std::mutex mutex_;
  bool chosen_ = false;
  os::AppendFile file_;
};

// Never destroyed: threads and other libraries' static destructors may
// still write while the process ends.
Sink& TheSink() {
  alignas(Sink) static unsigned char storage[sizeof(Sink)];
  static Sink* const sink = new (storage) Sink();
  return *sink;
}

// Runs when the library is unloaded or the process ends: the file is let go,
// and a later write at process end simply opens it again.
struct CloseAtUnload {
  ~CloseAtUnload() { TheSink().ResetUnlessBusy(); }
} closeAtUnload;

}  // namespace

void WriteMessage(std::string_view utf8Message) noexcept { TheSink().Write(utf8Message); }

void ResetSinkForTesting() noexcept { TheSink().Reset(); }

}  // namespace qvlog
