// A recursive lock with the semantics of a Windows critical section, and the
// scoped lock CSingleLock over it.
#pragma once

namespace kelvo::platform {

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // The owning thread may enter again; it leaves as often as it entered.
  void Enter() noexcept;
  bool TryEnter() noexcept;
  void Leave() noexcept;

 private:
  void* handle_;
};

}  // namespace kelvo::platform

namespace kelvo {

// Enters the section on construction, leaves it on destruction when locked.
class CSingleLock {
 public:
  explicit CSingleLock(platform::CriticalSection* section) noexcept : section_(section) {
    section_->Enter();
    locked_ = 1;
  }
  ~CSingleLock() {
    if (locked_) section_->Leave();
  }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

 private:
  platform::CriticalSection* section_;
  int locked_ = 0;
};

}  // namespace kelvo
