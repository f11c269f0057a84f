/*
 * Implements the lock with a heap-allocated pthread mutex behind the opaque handle_, which keeps
 * pthread.h out of the header.
 */
#include <pthread.h>

#include "platform/critical_section.h"

namespace kelvo::platform {

namespace {
pthread_mutex_t* MutexOf(void* handle) { return static_cast<pthread_mutex_t*>(handle); }
}  // namespace

CriticalSection::CriticalSection() {
  auto* mutex = new pthread_mutex_t;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // A default mutex may deadlock when its owner locks it again; the recursive type counts the
  // entries and frees the mutex at the last Leave.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  handle_ = mutex;
}

CriticalSection::~CriticalSection() {
  pthread_mutex_destroy(MutexOf(handle_));
  delete MutexOf(handle_);
}

void CriticalSection::Enter() noexcept { pthread_mutex_lock(MutexOf(handle_)); }
bool CriticalSection::TryEnter() noexcept { return pthread_mutex_trylock(MutexOf(handle_)) == 0; }
void CriticalSection::Leave() noexcept { pthread_mutex_unlock(MutexOf(handle_)); }

}  // namespace kelvo::platform
