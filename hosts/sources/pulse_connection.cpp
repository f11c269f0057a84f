/*
 * Makes libpulse's asynchronous calls look blocking: a query starts an operation under the main
 * loop's lock, then sleeps in Await until the loop's thread has run the callback that fills in the
 * answer. Connect comes first, since the queries need a started loop and a ready context.
 * ResolveSource builds on the queries to turn a choice into a source name. The queries must not
 * run on the loop's own thread, which would then wait for itself.
 */
#include "pulse_connection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace kelvo::host {

namespace {

// Wakes whoever waits on the loop when the context changes state: Connect while it comes up, and
// later an Await whose server has gone away.
void SignalLoop(pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

// Waits, under the loop's lock, until the operation has run its callbacks.
void Await(pa_threaded_mainloop* loop, pa_operation* operation) {
  // A request that could not be made gives a null operation, and the caller's answer stays empty.
  // The wait below gives up the lock while it sleeps, and repeats because a signal may be meant
  // for something else.
  if (!operation) return;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
  pa_operation_unref(operation);
}

struct SourceListing {
  pa_threaded_mainloop* loop;
  std::vector<PulseSource>* sources;
};

void AddSource(pa_context*, const pa_source_info* info, int last, void* data) {
  auto* listing = static_cast<SourceListing*>(data);
  // The list ends with a call that has no source and a nonzero last, negative on failure.
  if (last || !info) {
    pa_threaded_mainloop_signal(listing->loop, 0);
    return;
  }
  PulseSource source;
  // The info's strings live only as long as the callback, so they are copied.
  source.name = info->name ? info->name : "";
  source.description = info->description ? info->description : "";
  if (info->monitor_of_sink != PA_INVALID_INDEX && info->monitor_of_sink_name) {
    source.monitorOf = info->monitor_of_sink_name;
  }
  listing->sources->push_back(std::move(source));
}

}  // namespace

std::unique_ptr<PulseConnection> PulseConnection::Connect(const std::string& clientName, std::string* error) {
  std::unique_ptr<PulseConnection> connection(new PulseConnection());
  connection->loop_ = pa_threaded_mainloop_new();
  if (!connection->loop_) {
    *error = "cannot make the PulseAudio main loop";
    return nullptr;
  }
  connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), clientName.c_str());
  if (!connection->context_) {
    *error = "cannot make a PulseAudio context";
    return nullptr;
  }
  pa_context_set_state_callback(connection->context_, &SignalLoop, connection->loop_);
  // Declared after connection, so an early return releases the lock before the destructor takes it
  // again. Held from before the loop starts, it lets no state change slip in between a check and
  // its wait.
  Lock lock(*connection);
  if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(connection->loop_) < 0) {
    *error = "no PulseAudio server answers (" + connection->LastError() + ")";
    return nullptr;
  }
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(connection->context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      *error = "no PulseAudio server answers (" + connection->LastError() + ")";
      return nullptr;
    }
    pa_threaded_mainloop_wait(connection->loop_);
  }
  return connection;
}

PulseConnection::~PulseConnection() {
  if (context_) {
    {
      Lock lock(*this);
      // Disconnecting changes the state, which must no longer call back.
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
  }
  // The lock is free again by now: stopping joins the loop's thread, which needs that lock to
  // finish.
  if (loop_) {
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }
}

PulseConnection::Lock::Lock(PulseConnection& connection) : loop_(connection.loop_) { pa_threaded_mainloop_lock(loop_); }

PulseConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(loop_); }

std::string PulseConnection::LastError() const { return pa_strerror(pa_context_errno(context_)); }

PulseConnection::ServerDefaults PulseConnection::Defaults() {
  struct Answer {
    pa_threaded_mainloop* loop;
    ServerDefaults defaults;
  } answer{loop_, {}};
  // The callback writes into answer on this stack frame, which works because Await returns only
  // when the operation no longer runs.
  Lock lock(*this);
  Await(loop_, pa_context_get_server_info(
                   context_,
                   [](pa_context*, const pa_server_info* info, void* data) {
                     auto* a = static_cast<Answer*>(data);
                     if (info && info->default_source_name) a->defaults.source = info->default_source_name;
                     if (info && info->default_sink_name) a->defaults.sink = info->default_sink_name;
                     pa_threaded_mainloop_signal(a->loop, 0);
                   },
                   &answer));
  return answer.defaults;
}

std::string PulseConnection::MonitorOf(const std::string& sink) {
  struct Answer {
    pa_threaded_mainloop* loop;
    std::string monitor;
  } answer{loop_, {}};
  Lock lock(*this);
  Await(loop_, pa_context_get_sink_info_by_name(
                   context_, sink.c_str(),
                   [](pa_context*, const pa_sink_info* info, int, void* data) {
                     auto* a = static_cast<Answer*>(data);
                     // A found sink brings one call with its info and a last one with null, which
                     // must not touch the name.
                     if (info && info->monitor_source_name) a->monitor = info->monitor_source_name;
                     pa_threaded_mainloop_signal(a->loop, 0);
                   },
                   &answer));
  return answer.monitor;
}

std::vector<PulseSource> PulseConnection::Sources() {
  // Defaults waits under a lock of its own, so it runs before the one below is taken.
  const ServerDefaults defaults = Defaults();
  std::vector<PulseSource> sources;
  SourceListing listing{loop_, &sources};
  {
    Lock lock(*this);
    Await(loop_, pa_context_get_source_info_list(context_, &AddSource, &listing));
  }
  for (PulseSource& source : sources) source.isDefault = source.name == defaults.source;
  return sources;
}

std::optional<std::string> PulseConnection::ResolveSource(const std::string& choice, std::string* error) {
  // These two words win over source names. With "monitor" and a default sink "hdmi", the result is
  // what the server calls that sink's monitor, such as "hdmi.monitor".
  if (choice == "default" || choice == "monitor") {
    const ServerDefaults defaults = Defaults();
    if (choice == "default") {
      if (!defaults.source.empty()) return defaults.source;
      *error = "the PulseAudio server has no default input";
      return std::nullopt;
    }
    const std::string monitor = defaults.sink.empty() ? std::string() : MonitorOf(defaults.sink);
    if (!monitor.empty()) return monitor;
    *error = "the PulseAudio server has no default output to record the monitor of";
    return std::nullopt;
  }
  const std::vector<PulseSource> sources = Sources();
  if (std::any_of(sources.begin(), sources.end(), [&](const PulseSource& s) { return s.name == choice; }))
    return choice;
  *error = "the PulseAudio server has no source '" + choice + "' (kelvo-record --list-audio lists them)";
  return std::nullopt;
}

}  // namespace kelvo::host
