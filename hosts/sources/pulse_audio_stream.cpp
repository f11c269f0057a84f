/*
 * Records 16-bit PCM from a PulseAudio source and queues it with capture times. Open resolves the
 * source, connects a stream and blocks until the server reports it ready or failed. From then on
 * the connection's thread drives everything: read callbacks drain fragments into the queue, and a
 * state callback marks the queue lost when the stream ends. Stream calls and teardown run under
 * the connection's lock, which those callbacks already hold.
 */
#include "pulse_audio_stream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace kelvo::host {

namespace {

constexpr int kFragmentMs = 10;

}  // namespace

Ref<PulseAudioStream> PulseAudioStream::Open(const PulseAudioSettings& settings, std::string* error, ClockFn clock) {
  Ref<PulseAudioStream> stream = Ref<PulseAudioStream>::Adopt(new PulseAudioStream(settings, std::move(clock)));
  if (!stream->Connect(error)) return {};
  return stream;
}

PulseAudioStream::PulseAudioStream(const PulseAudioSettings& settings, ClockFn clock)
    : PcmDeviceStream(settings.sampleRate, settings.channels, settings.packetFrames),
      settings_(settings),
      clock_(std::move(clock)) {}

PulseAudioStream::~PulseAudioStream() { Disconnect(); }

bool PulseAudioStream::Connect(std::string* error) {
  connection_ = PulseConnection::Connect("kelvo-record", error);
  if (!connection_) return false;
  const auto name = connection_->ResolveSource(settings_.source, error);
  if (!name) return false;
  sourceName_ = *name;

  pa_sample_spec format{};
  format.format = PA_SAMPLE_S16LE;
  format.rate = static_cast<uint32_t>(settings_.sampleRate);
  format.channels = static_cast<uint8_t>(settings_.channels);
  pa_buffer_attr buffer{};
  buffer.maxlength = static_cast<uint32_t>(-1);
  // 10 ms of audio: 48000 Hz stereo gives 480 frames of 4 bytes, 1920 bytes.
  buffer.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentMs * 1000, &format));

  // Held until return, and released before Open drops a failed stream, whose destructor takes the
  // lock again.
  PulseConnection::Lock lock(*connection_);
  stream_ = pa_stream_new(connection_->Context(), "kelvo-record capture", &format, nullptr);
  if (!stream_) {
    *error = "PulseAudio refused a capture stream: " + connection_->LastError();
    return false;
  }
  pa_stream_set_state_callback(stream_, &OnState, this);
  pa_stream_set_read_callback(stream_, &OnRead, this);
  // Not moved to another source when this one goes: its track ends instead.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(stream_, sourceName_.c_str(), &buffer, flags) < 0) {
    *error = "cannot record from '" + sourceName_ + "': " + connection_->LastError();
    return false;
  }
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) return true;
    if (!PA_STREAM_IS_GOOD(state)) {
      *error = "cannot record from '" + sourceName_ + "': " + connection_->LastError();
      return false;
    }
    // Gives up the lock while waiting, so the connection's thread can run OnState, which signals
    // each state change. The state is read again after every wake-up.
    pa_threaded_mainloop_wait(connection_->Loop());
  }
}

void PulseAudioStream::Disconnect() {
  if (!connection_) return;
  {
    PulseConnection::Lock lock(*connection_);
    if (stream_) {
      // Callbacks go first, so the disconnect below is not reported as a lost source and nothing
      // calls into a dying object.
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
  }
  // Outside the block above, because the lock refers to this connection and must be released
  // before it goes.
  connection_.reset();
}

void PulseAudioStream::OnState(pa_stream* stream, void* self) {
  auto* me = static_cast<PulseAudioStream*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    me->Queue().MarkLost("the source '" + me->sourceName_ + "' went away (" + me->connection_->LastError() + ")");
  }
  pa_threaded_mainloop_signal(me->connection_->Loop(), 0);
}

void PulseAudioStream::OnRead(pa_stream*, size_t, void* self) { static_cast<PulseAudioStream*>(self)->TakeCaptured(); }

// Runs on the server connection's thread, under its lock.
void PulseAudioStream::TakeCaptured() {
  const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(settings_.channels);
  while (pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    // Zero bytes means an empty buffer, with nothing to drop. A hole has a null pointer but a
    // nonzero size, and goes on to be dropped like data.
    if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) return;
    // The oldest unread frame was captured `latency` ago.
    pa_usec_t latency = 0;
    int negative = 0;
    const uint64_t now = clock_();
    uint64_t capturedNs = now;
    if (pa_stream_get_latency(stream_, &latency, &negative) == 0) {
      const uint64_t latencyNs = static_cast<uint64_t>(latency) * 1000;
      // A latency of 10000 µs puts the capture 10,000,000 ns before now; the min stops the
      // unsigned time wrapping below zero.
      capturedNs = negative ? now + latencyNs : now - std::min(now, latencyNs);
    } else {
      // Without timing data yet, the fragment is taken to have just ended: 1920 bytes of 48000 Hz
      // stereo started 10 ms ago.
      capturedNs = now - std::min<uint64_t>(now, bytes / frameBytes * 1000000000ull / settings_.sampleRate);
    }
    // No data is a hole: silence.
    Queue().Push(static_cast<const int16_t*>(data), static_cast<int64_t>(bytes / frameBytes), capturedNs);
    // Ends the peeked memory's validity, so it follows the Push, and moves on to the next
    // fragment.
    pa_stream_drop(stream_);
  }
}

}  // namespace kelvo::host
