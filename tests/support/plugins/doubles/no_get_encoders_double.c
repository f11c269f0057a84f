/* KelvoEncNoGetEncoders: a library in the plug-in folder without the
   GetEncoders export; the lookup must unload it again. Plain C keeps it
   unloadable (no C++ unique symbols pin it in memory). */
const char* KelvoEncoderDouble_Name(void) { return "KelvoEncNoGetEncoders"; }
