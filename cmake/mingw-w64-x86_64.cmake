# Cross build for 64-bit Windows with mingw-w64 (POSIX thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELVO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELVO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVO_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${KELVO_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${KELVO_MINGW_PREFIX}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${KELVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test programs run under Wine with a prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)

# The outside libraries (FFmpeg, libx264, libyuv) are static builds that
# scripts/windows-libs makes from Debian's source packages into a cache
# keyed by their versions; only that prefix's pkg-config files are read, so
# the Linux packages are never picked up.
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-libs --prefix
  OUTPUT_VARIABLE KELVO_WINDOWS_LIBS_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE)
list(APPEND CMAKE_FIND_ROOT_PATH ${KELVO_WINDOWS_LIBS_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} ${KELVO_WINDOWS_LIBS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
