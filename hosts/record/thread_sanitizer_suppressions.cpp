// Built into kelvo-record under ThreadSanitizer only. The PulseAudio client
// library and GLib (whose D-Bus worker thread serves the screen-cast portal's
// calls) are not built for it, so it cannot follow those libraries' own
// locking between their threads and their callers, and reports races
// inside them. The same holds for the SRT library's own threads, which
// libavformat's SRT protocol starts for a live output.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libpulsecommon\nrace:libpulse.so\ndeadlock:libpulsecommon\ndeadlock:libpulse.so\n"
         "race:libglib-2.0.so\nrace:libgio-2.0.so\nrace:libsrt\ndeadlock:libsrt\n";
}
