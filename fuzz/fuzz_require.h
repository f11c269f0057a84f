// A property of a fuzz target's run that must hold: a failed one is told
// on stderr and aborts, which the fuzzer counts as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kelvo::fuzz {

[[noreturn]] inline void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
  std::abort();
}

}  // namespace kelvo::fuzz

#define FUZZ_REQUIRE(condition) \
  ((condition) ? static_cast<void>(0) : ::kelvo::fuzz::Fail(#condition, __FILE__, __LINE__))
