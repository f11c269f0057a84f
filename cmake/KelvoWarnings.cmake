# Warnings for the project's own targets (not for third-party code built alongside).
add_library(kelvo_warnings INTERFACE)
target_compile_options(kelvo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow
  -Wcast-align -Wunused -Woverloaded-virtual
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(KELVO_WERROR)
  target_compile_options(kelvo_warnings INTERFACE -Werror)
endif()
add_library(kelvo_c_warnings INTERFACE)
target_compile_options(kelvo_c_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(KELVO_WERROR)
  target_compile_options(kelvo_c_warnings INTERFACE -Werror)
endif()
