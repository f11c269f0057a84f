/*
 * Builds a waitable event from a mutex, a condition variable and a flag. The flag holds the state,
 * so a Signal that comes before a Wait is kept; the condition variable only wakes threads to look
 * at the flag again. After construction the flag is read and written under the mutex.
 */
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/event.h"

namespace kelvo::platform {

namespace {

struct EventState {
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  bool manualReset;
  bool signalled;
};

EventState* StateOf(void* handle) { return static_cast<EventState*>(handle); }

timespec DeadlineAfter(uint32_t timeoutMs) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  // Timed waits reject a nanosecond part of a full second or more. From 5 s 500000000 ns, a
  // time-out of 1999 ms gives 6 s 1499000000 ns, carried to 7 s 499000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

}  // namespace

Event::Event(EventReset reset, bool initiallySignalled) {
  auto* state = new EventState;
  pthread_mutex_init(&state->mutex, nullptr);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Timed waits must use the clock that DeadlineAfter reads; the default is the real-time clock.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&state->changed, &attributes);
  pthread_condattr_destroy(&attributes);
  state->manualReset = reset == EventReset::kManual;
  state->signalled = initiallySignalled;
  handle_ = state;
}

Event::~Event() {
  EventState* state = StateOf(handle_);
  pthread_cond_destroy(&state->changed);
  pthread_mutex_destroy(&state->mutex);
  delete state;
}

void Event::Signal() noexcept {
  EventState* state = StateOf(handle_);
  pthread_mutex_lock(&state->mutex);
  state->signalled = true;
  // A manual-reset event releases every waiter, an automatic one just one.
  if (state->manualReset) {
    pthread_cond_broadcast(&state->changed);
  } else {
    pthread_cond_signal(&state->changed);
  }
  pthread_mutex_unlock(&state->mutex);
}

void Event::Unsignal() noexcept {
  EventState* state = StateOf(handle_);
  pthread_mutex_lock(&state->mutex);
  state->signalled = false;
  pthread_mutex_unlock(&state->mutex);
}

bool Event::Wait(uint32_t timeoutMs) noexcept {
  EventState* state = StateOf(handle_);
  pthread_mutex_lock(&state->mutex);
  const bool forever = timeoutMs == kWaitForever;
  const timespec deadline = forever ? timespec{} : DeadlineAfter(timeoutMs);
  // A zero time-out only polls: a timed wait on an expired deadline can
  // still put the thread to sleep for the timer slack (tens of microseconds).
  int status = timeoutMs == 0 ? ETIMEDOUT : 0;
  // Loops because a wait can wake without a signal, or after another waiter has used it up. The
  // deadline is absolute, so waiting again does not lengthen the time-out.
  while (!state->signalled && status != ETIMEDOUT) {
    status = forever ? pthread_cond_wait(&state->changed, &state->mutex)
                     : pthread_cond_timedwait(&state->changed, &state->mutex, &deadline);
  }
  // The flag decides, not status: a signal that arrives just as the time runs out still counts.
  const bool released = state->signalled;
  if (released && !state->manualReset) state->signalled = false;
  pthread_mutex_unlock(&state->mutex);
  return released;
}

}  // namespace kelvo::platform
