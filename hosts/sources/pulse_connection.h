// A connection to the PulseAudio server (or PipeWire's pulse server) with
// its own threaded main loop. Never spawns a server: a desktop without one
// simply has none to offer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_threaded_mainloop;

namespace kelvo::host {

struct PulseSource {
  std::string name;
  std::string description;
  std::string monitorOf;  // the sink whose output this source records, or empty
  bool isDefault = false;
};

class PulseConnection {
 public:
  // Null with the reason when no server answers.
  static std::unique_ptr<PulseConnection> Connect(const std::string& clientName, std::string* error);
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  std::vector<PulseSource> Sources();
  // "default": the default input; "monitor": the default output's monitor;
  // anything else names a source. Empty with the reason when there is none.
  std::optional<std::string> ResolveSource(const std::string& choice, std::string* error);

  // The main loop's lock guards every call into the context and its streams.
  class Lock {
   public:
    explicit Lock(PulseConnection& connection);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };
  pa_context* Context() const { return context_; }
  pa_threaded_mainloop* Loop() const { return loop_; }
  // The context's last error in words.
  std::string LastError() const;

 private:
  PulseConnection() = default;
  struct ServerDefaults {
    std::string source;
    std::string sink;
  };
  ServerDefaults Defaults();
  std::string MonitorOf(const std::string& sink);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

}  // namespace kelvo::host
