/*
 * Maps the lock onto a heap-allocated CRITICAL_SECTION, which keeps windows.h out of the header;
 * the system object itself lets its owner enter again.
 */
#include <windows.h>

#include "platform/critical_section.h"

namespace kelvo::platform {

namespace {
CRITICAL_SECTION* SectionOf(void* handle) { return static_cast<CRITICAL_SECTION*>(handle); }
}  // namespace

CriticalSection::CriticalSection() : handle_(new CRITICAL_SECTION) { InitializeCriticalSection(SectionOf(handle_)); }

CriticalSection::~CriticalSection() {
  // No thread may own the section any more when it is deleted.
  DeleteCriticalSection(SectionOf(handle_));
  delete SectionOf(handle_);
}

void CriticalSection::Enter() noexcept { EnterCriticalSection(SectionOf(handle_)); }
bool CriticalSection::TryEnter() noexcept { return TryEnterCriticalSection(SectionOf(handle_)) != 0; }
void CriticalSection::Leave() noexcept { LeaveCriticalSection(SectionOf(handle_)); }

}  // namespace kelvo::platform
