// Built into kelvo-record under ThreadSanitizer only. The PulseAudio client
// library is not built for it, so it cannot follow that library's own
// locking between its main-loop thread and its callers, and reports races
// inside it. The same holds for the SRT library's own threads, which
// libavformat's SRT protocol starts for a live output.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libpulsecommon\nrace:libpulse.so\ndeadlock:libpulsecommon\ndeadlock:libpulse.so\n"
         "race:libsrt\ndeadlock:libsrt\n";
}
