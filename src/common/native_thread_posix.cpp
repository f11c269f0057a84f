/*
 * Gives pthreads the behaviour of a closable, repeatedly waitable handle. Start allocates a
 * ThreadState that the handle owns and a Launch that the new thread owns; Wait joins at most once
 * and remembers it; Close detaches a thread that was not joined and frees the state. The running
 * thread never touches ThreadState, so closing the handle early does not disturb it.
 */
#include <pthread.h>
#include <unistd.h>

#include <new>

#include "common/native_thread.h"

namespace kelvo::common {

namespace {

struct ThreadState {
  pthread_t thread;
  // Guards joined: a second pthread_join on the same thread is undefined, so concurrent waiters
  // queue here and the later ones read the flag.
  pthread_mutex_t joinLock = PTHREAD_MUTEX_INITIALIZER;
  bool joined = false;
};

struct Launch {
  NativeThread::Entry entry;
  void* argument;
};

void* Trampoline(void* raw) {
  // Copied and freed before the entry runs, so nothing leaks even if the entry never returns.
  Launch launch = *static_cast<Launch*>(raw);
  delete static_cast<Launch*>(raw);
  launch.entry(launch.argument);
  return nullptr;
}

ThreadState* StateOf(void* handle) { return static_cast<ThreadState*>(handle); }

}  // namespace

bool NativeThread::Start(Entry entry, void* argument, size_t stackSize) noexcept {
  // A handle from an earlier Start is dropped first; its thread runs on.
  Close();
  auto* state = new (std::nothrow) ThreadState;
  auto* launch = new (std::nothrow) Launch{entry, argument};
  if (!state || !launch) {
    delete state;
    delete launch;
    return false;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  bool ready = true;
  if (stackSize != 0) ready = pthread_attr_setstacksize(&attributes, stackSize) == 0;
  const bool started = ready && pthread_create(&state->thread, &attributes, Trampoline, launch) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    delete state;
    // No thread was created to take ownership of launch, so it is freed here.
    delete launch;
    return false;
  }
  handle_ = state;
  return true;
}

bool NativeThread::Wait() noexcept {
  ThreadState* state = StateOf(handle_);
  if (!state) return false;
  pthread_mutex_lock(&state->joinLock);
  if (!state->joined) state->joined = pthread_join(state->thread, nullptr) == 0;
  const bool joined = state->joined;
  pthread_mutex_unlock(&state->joinLock);
  return joined;
}

void NativeThread::Close() noexcept {
  ThreadState* state = StateOf(handle_);
  if (!state) return;
  // A detached thread releases its own resources when it ends. Close must not overlap a Wait on
  // the same object, because the lock and state are destroyed here.
  if (!state->joined) pthread_detach(state->thread);
  pthread_mutex_destroy(&state->joinLock);
  delete state;
  handle_ = nullptr;
}

uint32_t CurrentThreadId() noexcept { return static_cast<uint32_t>(gettid()); }

}  // namespace kelvo::common
